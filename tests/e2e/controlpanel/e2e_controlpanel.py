#!/usr/bin/env python3
"""The control panel as a person uses it: the real program in its own Xvfb and stand-in world,
clicked with xdotool, checked by the colours on screen and by what the stand-ins recorded.
With --tour it only takes the README's screenshots (start, an alert, the detail view)."""
import os
import sys
import time

import e2ekit as e
from e2ekit.panels import CYAN, GRAY, GREEN, faces

WHITE = (255, 255, 255)


def main():
    args = e.arguments(wm=True, flags=("--tour",))
    name = os.path.basename(args.program)
    check = e.Checks()
    with e.Session("1280x800x24", args.wm, args.out) as env:
        with e.Program(args.sandbox, args.build, args.program, env, args.out) as app:
            window = e.wait_until("the panel's window", lambda: e.windows(env, name))[0]
            x, y, w, h, mapped = e.settle(env, window)
            check(e.has_icon(env, window), "the window carries the program's icon")
            # The empty detail column: nothing but the window's background.
            background = (x + 520, y + 250)
            if args.wm and not args.tour:
                e.click(env, *background)
                e.run_x(env, "xdotool", "mousemove", "--sync", str(x + 640), str(y + 420))
                time.sleep(0.5)
                moved = e.settle(env, window)
                check(moved[:2] == (x, y), f"a click on the background moves nothing ({moved[:2]})")
                e.drag(env, *background, 40, 30, steps=10)
                moved = e.settle(env, window)
                # The move starts once the pointer has gone the drag distance (10 by default),
                # here at the third of ten steps of 7.
                dx, dy = moved[0] - x, moved[1] - y
                check(0 < dx <= 40 and 0 < dy <= 30 and dx + dy >= 70 - 3 * 7,
                      f"a drag on the background moves the window along ({dx}, {dy})")
                e.run_x(env, "xdotool", "mousemove", "--sync", str(x + 680), str(y + 470))
                time.sleep(0.5)
                x, y, w, h, mapped = e.settle(env, window)
                check((x, y) == moved[:2], "and then the window stays where it was put")
                background = (x + 520, y + 250)
            start = e.screenshot(env, os.path.join(args.out, "controlpanel-start.png"))
            check(mapped == "IsViewable", f"the window is mapped ({mapped})")
            check((w, h) == (700, 500 + (h - 550) + 50) and 550 <= h <= 580,
                  f"the window is 700 wide, the area plus the logo's slot high ({w}x{h})")
            bands = sorted(faces(start, x, y))
            check(len(bands) == 8, f"eight gray button faces in the column ({len(bands)})")
            if len(bands) != 8:
                return check.result()
            centre = lambda band: (x + 60, (band[0] + band[1]) // 2)  # noqa: E731
            about, on, off = bands[1], bands[6], bands[7]
            check(start.count((x + 400, y + 20, x + 690, y + 480), WHITE, 3) == 0,
                  "no detail view at start")

            if not args.tour:
                e.click(env, *centre(on))
                e.wait_until("the client to be switched on", lambda: e.called(app.log("client.log"), "on"))
                e.wait_until("ON to turn green",
                             lambda: e.screenshot(env, os.path.join(args.out, "controlpanel-on.png"))
                             .count((x + 20, on[0] + 5, x + 40, on[1] - 5), GREEN, 14) > 100)
                after = e.Shot(os.path.join(args.out, "controlpanel-on.png"))
                check(after.count((x + 20, off[0] + 5, x + 40, off[1] - 5), GRAY, 14) > 100,
                      "after ON the OFF face is gray")
                check(app.log("elevator.log") != b"", "ON went through the elevator")

                # Set Address: wide enough for an address at once, as wide whatever is typed.
                e.click(env, *centre(bands[3]))
                field = e.wait_until("the address alert",
                                     lambda: [wid for wid in e.windows(env, name) if wid != window])[0]
                fx, fy, fw, fh, _ = e.settle(env, field)
                e.run_x(env, "xdotool", "type", "--delay", "5", "fd00:1234:5678:9abc:def0:1234:5678:9abc/64")
                typed = e.settle(env, field)
                check(fw >= 300, f"the address alert opens wide enough for an address ({fw})")
                check(typed[2] == fw, f"typing an address does not widen it ({fw} -> {typed[2]})")
                e.key(env, "Escape")
                e.wait_until("the address alert to close", lambda: field not in e.windows(env, name))

            e.click(env, *centre(about))
            alert = e.wait_until("the About alert",
                                 lambda: [wid for wid in e.windows(env, name) if wid != window])[0]
            ax, ay, aw, ah, amapped = e.settle(env, alert)
            shot = e.screenshot(env, os.path.join(args.out, "controlpanel-alert.png"))
            check(amapped == "IsViewable", "the alert is shown")
            check(e.called(app.log("client.log"), "-v") == 1, "About ran the version command once")
            ink = shot.count((ax, ay, ax + aw, ay + ah), (0, 0, 0), 90)
            check(ink > 100, f"the alert shows text ({ink} dark pixels)")
            check(x <= ax + aw // 2 <= x + w and y <= ay + ah // 2 <= y + h, "the alert is over its window")
            check(e.has_icon(env, alert), "the alert carries the program's icon")
            if args.wm:
                actions = e.allowed_actions(env, alert)
                check(actions and not actions & {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                                 "_NET_WM_ACTION_MAXIMIZE_VERT"},
                      f"the alert has a fixed size: no resizing, no maximising ({sorted(actions)})")

            if not args.tour:
                # A click on the window under the alert leaves the keys with the alert.
                e.click(env, *background)
                time.sleep(0.5)

            e.key(env, "Return")
            e.wait_until("the alert to close", lambda: alert not in e.windows(env, name))
            e.wait_until("the detail view",
                         lambda: e.screenshot(env, os.path.join(args.out, "controlpanel-detail.png"))
                         .count((x + 300, y + 20, x + 690, y + 480), WHITE, 3) > 500)
            detail = e.Shot(os.path.join(args.out, "controlpanel-detail.png"))
            box = detail.bounds((x + 300, y + 20, x + 690, y + 480), WHITE, 3)
            inside = detail.count((box[0] + 3, box[1] + 3, box[2] - 3, box[3] - 3), (0, 0, 0), 110)
            check(inside > 50, f"the detail view shows the output in its white box ({inside} dark pixels)")
            check(box[0] < x + 350, f"the box is drawn left of the detail column's own place ({box})")
            # Install/Update against an archive root refuses: the alert says why, the face
            # stays gray.
            arch = "x86_64" if name.endswith("x86_64") else "arm64"
            dist = os.path.join(app.state, "standin", "dist", "custom")
            os.makedirs(dist, exist_ok=True)
            e.make_archive(args.build, os.path.join(dist, f"zorv_macos_dist_{arch}.tgz"), arch,
                           "--file", "/root/planted")
            app.set_mode("server-mode", "custom")
            e.click(env, *centre(bands[0]))
            refused = e.wait_until("the refused install's alert",
                                   lambda: [wid for wid in e.windows(env, name) if wid != window])[0]
            rx, ry, rw, rh, _ = e.settle(env, refused)
            shot = e.screenshot(env, os.path.join(args.out, "controlpanel-refused.png"))
            ink = shot.count((rx, ry, rx + rw, ry + rh), (0, 0, 0), 90)
            check(ink > 300, f"the refused install's alert shows its headline and reason ({ink} dark pixels)")
            e.key(env, "Return")
            e.wait_until("the refused install's alert to close", lambda: refused not in e.windows(env, name))
            after = e.screenshot(env, os.path.join(args.out, "controlpanel-refused-after.png"))
            band = (x + 20, bands[0][0] + 5, x + 40, bands[0][1] - 5)
            check(after.count(band, GRAY, 14) > 100 and after.count(band, CYAN, 14) == 0,
                  "after a refused install its face stays gray")
            output = app.close()
            check("Command executed" not in output, "no address was sent")
            if args.tour:
                for shot in ("controlpanel-start", "controlpanel-alert", "controlpanel-detail",
                             "controlpanel-refused"):
                    e.crop(os.path.join(args.out, f"{shot}.png"), (x, y, w, h))
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
