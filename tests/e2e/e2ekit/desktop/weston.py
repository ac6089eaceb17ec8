"""weston as a Wayland compositor: its headless backend with the pixman renderer, pictures
through its screenshooter."""
import glob
import os
import subprocess

from .. import pixels, processes, waits

WESTON_INI = """[core]
shell=desktop-shell.so
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
animation=none
startup-animation=none
"""


def start_weston(runtime, out):
    """weston on a socket of its own in `runtime`; returns (process, socket path)."""
    ini = os.path.join(out, "weston.ini")
    with open(ini, "w") as f:
        f.write(WESTON_INI)
    name = f"zorv-wayland-{os.getpid()}"
    log_path = os.path.join(out, "weston.log")
    log = open(log_path, "w")
    weston = processes.spawn(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", f"--socket={name}",
         "--width=1280", "--height=800", f"--config={ini}"],
        env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=log, stderr=subprocess.STDOUT,
        start_new_session=True)
    socket = os.path.join(runtime, name)
    processes.watch("weston", weston, processes.said_in(log_path))
    waits.wait_until("weston's socket", lambda: weston.poll() is None and os.path.exists(socket))
    return weston, socket


def screenshot(runtime, socket, path):
    """The whole output through weston's screenshooter (allowed by --debug)."""
    folder = os.path.dirname(path)
    for old in glob.glob(os.path.join(folder, "wayland-screenshot*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=30,
                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket))
    os.replace(glob.glob(os.path.join(folder, "wayland-screenshot*.png"))[0], path)
    print(f"screenshot: {path}")
    return pixels.Shot(path)
