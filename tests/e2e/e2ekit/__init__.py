"""The end-to-end tests' kit: what every test needs, by concern. `import e2ekit as e` gives
all of it; a module of its own names one concern (e2ekit.waits, e2ekit.pixels, ...)."""

from .processes import (PR_SET_PDEATHSIG, end_with_test, spawn, stat_of, alive, group_members,
                        stop, RUNNING, watch, said_in, exited_one)  # noqa: F401
from .displays import (X_LOCK, X_SOCKET, hold_display, take_stale, lock_holder, hand_lock_to_self,
                       pid_file, release_display, abstract_displays)  # noqa: F401
from .waits import (PATIENCE, WAIT_BUDGET, BUDGET_ENDS, deadline, wait_until, wait_until_or_none,
                    steady, shot_when)  # noqa: F401
from .xserver import (FIRST_DISPLAY, LAST_DISPLAY, start_xvfb, x_servers)  # noqa: F401
from .xwindows import (run_x, windows, geometry, settle, minimised, restored, has_icon,
                       allowed_actions, drag, click, key)  # noqa: F401
from .wm import (OPENBOX_RC, MUTTER_WITHOUT_ANIMATIONS, start_wm, GNOME_KDE, SKIPPED, require,
                 Session)  # noqa: F401
from .buses import (SESSION_BUS_CONF, RUNTIME_BASE_MAX, own_session_bus, accessibility_buses,
                    ReadSession)  # noqa: F401
from .program import (QT_WARNINGS, warnings, Program, make_archive)  # noqa: F401
from .pixels import (Shot, close, colour, screenshot, crop)  # noqa: F401
from .calllog import (CALL, ARGUMENT, calls, call_record, called)  # noqa: F401
from .checks import (arguments, wm_option, Checks)  # noqa: F401
