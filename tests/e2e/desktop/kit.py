#!/usr/bin/python3
"""The desktop test kit's reading of pictures, on pictures made here pixel by pixel: one of a
single colour (a compositor's bare black desktop), and where a window is drawn, to the pixel,
whatever the parity of its place and size (a Wayland session learns a window's place from the
picture alone).

  kit.py --out DIR"""
import os
import subprocess
import sys

import e2ekit as e
from e2ekit.desktop.pictures import drawn_box

WIDTH, HEIGHT = 320, 200
DESKTOP, WINDOW = (20, 40, 80), (200, 220, 240)

# (what, the window's box (x0, y0, x1, y1) on the desktop)
CASES = [
    ("even place, even size", (40, 30, 140, 130)),
    ("odd place, odd size", (41, 31, 140, 130)),
    ("odd top, odd height, as mutter centres a 407-row window", (60, 97, 160, 190)),
    ("even place, odd size", (40, 30, 141, 131)),
    ("odd place, even size", (41, 31, 141, 131)),
    ("touching the picture's edges", (0, 0, WIDTH, HEIGHT)),
]


def picture(path, box=None, desktop=DESKTOP):
    """A picture of the desktop's colour, with the window's colour over `box`: a PPM, made a PNG
    by ImageMagick as the screenshots are (which stores one of few colours in fewer bits)."""
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            inside = box and box[0] <= x < box[2] and box[1] <= y < box[3]
            rows += bytes(WINDOW if inside else desktop)
    with open(path + ".ppm", "wb") as f:
        f.write(b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + bytes(rows))
    subprocess.run(["convert", path + ".ppm", path], check=True, timeout=30)
    return e.Shot(path)


def main():
    args = e.arguments("--out")
    check = e.Checks()
    for colour in ((0, 0, 0), (255, 255, 255), DESKTOP):
        shot = picture(os.path.join(args.out, "plain.png"), desktop=colour)
        seen = {shot.pixel(x, y) for x in (0, WIDTH - 1) for y in (0, HEIGHT - 1)}
        check(seen == {colour}, f"a picture all of {colour} reads as that colour ({seen})")
    desktop = picture(os.path.join(args.out, "desktop.png"))
    for what, box in CASES:
        shot = picture(os.path.join(args.out, "window.png"), box)
        found = drawn_box(shot, desktop)
        check(found == box, f"{what}: the window is found where it is drawn ({found} for {box})")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
