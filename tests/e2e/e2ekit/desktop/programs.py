"""What each program shows and what each of its buttons does, for the desktop-session tests."""
from collections import Counter

from .. import pixels

# What a press leaves behind: the stand-in log that records it and the argument vector's end
# there (None: no log), and the title of the alert it opens (None: none).
EFFECTS = {
    "version": ("client.log", ["-v"], "Attention"),
    "list": ("client.log", ["-gl"], "Attention"),
    "status": ("client.log", ["-s"], "Attention"),
    "address": (None, None, "Enter address"),
    "on": ("client.log", ["/opt/local/zorv/bin/zorv", "on"], None),
    "off": ("elevator.log", ["off"], None),
    "reload": ("client.log", ["/opt/local/zorv/bin/zorv_macos_inst", "reload"], None),
    "install": ("server.log", None, None),
}

# The button whose alert's OK brings the detail view, and the detail text's name: the same in
# every panel.
DETAIL = ("About", "Last output")

CONTROL_PANEL = {
    # The program's name, as users know it: its windows' title and its name to a screen reader.
    "name": "ZORVApp",
    "buttons": [("Install/Update", "install"), ("About", "version"), ("Reload", "reload"),
                ("Set Address", "address"), ("Settings", "list"), ("ZORV IP", "status"),
                ("ON", "on"), ("OFF", "off")],
    # A point of the window's background, from its top left: the empty detail column.
    "background": (525, 250),
    "controls": True,
    # Its buttons and links have the colours the panel's style gives them, in any palette.
    "styled": True,
    "detail": DETAIL,
}

PROGRAMS = {
    "ZORVApp-arm64": CONTROL_PANEL,
    "ZORVApp-x86_64": CONTROL_PANEL,
    "zorvAlert": {
        "name": "zorvAlert",
        "buttons": [("Set Address", "address"), ("About", "version"), ("Settings", "list"),
                    ("ON", "on"), ("OFF", "off"), ("Install", "install"), ("Reload", "reload")],
        "background": (600, 300),
        "controls": True,
        "styled": True,
        "detail": DETAIL,
    },
    "zorvAlert-compact": {
        # The compact edition of the same program: its executable's name is not its name.
        "name": "zorvAlert",
        "buttons": [("About", "version"), ("Settings", "list"), ("ON", "on"), ("OFF", "off")],
        "background": None,
        "controls": False,
        "detail": DETAIL,
        # Its window grows as the detail opens: tries enough that a compositor which drops the
        # damage after a growth (about one try in seven) is caught.
        "detail_tries": 20,
    },
    "zorvinfo": {"name": "zorvinfo", "buttons": [], "background": (8, 8), "controls": False, "detail": None},
}

# What each program draws at start, the same in every session: colours (tolerance, at least so
# many pixels inside the window) from its button faces and its text.
GRAY, GREEN, RED = "#8E8E93", "#34C759", "#FF3B30"
CYAN, ORANGE, INK = "#32ADE6", "#FF9500", "#000000"
# The alert panel's capsules top to bottom (Set Address above them keeps the toolkit's look).
ALERT_PANEL_CAPSULES = [("About", GRAY), ("Settings", GRAY), ("ON", GREEN), ("OFF", RED),
                        ("Install", CYAN), ("Reload", ORANGE)]
CONTROL_PANEL_DRAWN = [(GRAY, 14, 8 * 3000), ("#FFFFFF", 3, 300)]
DRAWN = {
    "ZORVApp-arm64": CONTROL_PANEL_DRAWN,
    "ZORVApp-x86_64": CONTROL_PANEL_DRAWN,
    # Each capsule's colour, at least 400 pixels a capsule.
    "zorvAlert": [(colour, 3, 400 * n)
                  for colour, n in Counter(c for _, c in ALERT_PANEL_CAPSULES).items()],
    "zorvAlert-compact": [(GREEN, 3, 300), (RED, 3, 300), (INK, 90, 100)],
    "zorvinfo": [(INK, 90, 150)],
}


def drawn(shot, box, program):
    """(ok, what) for each colour the program (its executable) draws at start, inside box of
    the screenshot."""
    results = []
    for hex_colour, tolerance, least in DRAWN[program]:
        found = shot.count(box, pixels.colour(hex_colour), tolerance)
        results.append((found >= least, f"{program} draws {hex_colour} ({found} >= {least} pixels)"))
    return results
