"""What each program shows and what each of its buttons does, for the desktop-session tests."""

# What a press leaves behind: the stand-in log that records it and the argument vector's end
# there (None: no log), and the title of the alert it opens (None: none).
EFFECTS = {
    "version": ("client.log", ["-v"], "Attention"),
    "list": ("client.log", ["-gl"], "Attention"),
    "status": ("client.log", ["-s"], "Attention"),
    "address": (None, None, "Enter address"),
    "on": ("sudo.log", ["/opt/local/zorv/bin/zorv", "on"], None),
    "off": ("sudo.log", ["edge"], None),
    "reload": ("sudo.log", ["/opt/local/zorv/bin/zorv_macos_inst", "reload"], None),
    "install": ("server.log", None, None),
}

CONTROL_PANEL = {
    "buttons": [("Install/Update", "install"), ("About", "version"), ("Reload", "reload"),
                ("Set Address", "address"), ("Settings", "list"), ("ZORV IP", "status"),
                ("ON", "on"), ("OFF", "off")],
    # A point of the window's background, from its top left: the empty detail column.
    "background": (525, 250),
    "controls": True,
    # The button whose alert's OK brings the detail view, and the detail text's name.
    "detail": ("About", "Last output"),
}

PROGRAMS = {
    "ZORVApp-arm64": CONTROL_PANEL,
    "ZORVApp-x86_64": CONTROL_PANEL,
    "zorvAlert": {
        "buttons": [("Set Address", "address"), ("About", "version"), ("Settings", "list"),
                    ("ON", "on"), ("OFF", "off"), ("Install", "install"), ("Reload", "reload")],
        "background": (600, 300),
        "controls": True,
        "detail": ("About", "Last output"),
    },
    "zorvAlert-compact": {
        "buttons": [("About", "version"), ("Settings", "list"), ("ON", "on"), ("OFF", "off")],
        "background": None,
        "controls": False,
        "detail": ("About", "Last output"),
    },
    "zorvinfo": {"buttons": [], "background": (8, 8), "controls": False, "detail": None},
}
