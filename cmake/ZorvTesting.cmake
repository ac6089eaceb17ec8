# Test helpers shared by every test folder.
set(ZORV_SANDBOX ${PROJECT_SOURCE_DIR}/standin/sandbox)

# The end-to-end scripts import their kit (tests/e2e/e2ekit) as a package: ZORV_E2E_PYTHON runs
# one, ZORV_E2E_SYSTEM_PYTHON with Debian's own python3 (pyatspi and gi are its packages).
find_program(ZORV_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(ZORV_E2E_PATH PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/e2e)
set(ZORV_E2E_PYTHON env ${ZORV_E2E_PATH} python3)
set(ZORV_E2E_SYSTEM_PYTHON env ${ZORV_E2E_PATH} ${ZORV_SYSTEM_PYTHON})

# zorv_add_sandbox_test(NAME n COMMAND cmd... [ENVIRONMENT k=v...] [LABELS l...] [TIMEOUT s]
#                       [SANDBOX_ARGS arg...])
# Runs the command inside the stand-in world (a fresh one per test), offscreen Qt by default;
# SANDBOX_ARGS go to standin/sandbox (e.g. --mounts).
function(zorv_add_sandbox_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS;SANDBOX_ARGS" ${ARGN})
  add_test(NAME ${T_NAME}
           COMMAND ${ZORV_SANDBOX} --build ${PROJECT_BINARY_DIR} ${T_SANDBOX_ARGS} -- ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "sandbox;${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
endfunction()

# The window managers the desktop tests run the end-to-end tests under (`ctest -L desktop`).
# A session of a desktop's own window manager carries that desktop's label (here xfce; gnome and
# kde in e2e/desktop, with gnome-x11 and kde-x11 for their X11 sessions), which a stage that
# leaves those sessions out passes to ctest -LE.
set(ZORV_DESKTOP_WMS openbox xfwm4)
set(ZORV_DESKTOP_LABEL_xfwm4 xfce)

# Desktop sessions share the machine: measured, one uses about a fifth of a CPU over its run
# (a control panel's session: 5.5 CPU-seconds in 30 s, X server, window manager, buses and
# screen reader included), so each counts as one of ctest's slots. Their waits last as long as
# a loaded machine needs (tests/e2e/e2ekit/waits.py), so the time-out leaves room for slow steps.
set(ZORV_DESKTOP_TEST_PROPERTIES TIMEOUT 600)

# zorv_add_e2e_test(NAME n OUT dir COMMAND cmd... [TIMEOUT s] [WMS wm...])
# An end-to-end test on a bare Xvfb, and again under each window manager of WMS (default
# ZORV_DESKTOP_WMS) as n_<wm>, labelled desktop, its screenshots in dir/<wm>; the script takes
# --wm and --out.
function(zorv_add_e2e_test)
  cmake_parse_arguments(T "" "NAME;OUT;TIMEOUT" "COMMAND;WMS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT DEFINED T_WMS)
    set(T_WMS ${ZORV_DESKTOP_WMS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND} --out ${T_OUT})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "e2e;sandbox")
  foreach(wm ${T_WMS})
    add_test(NAME ${T_NAME}_${wm} COMMAND ${T_COMMAND} --wm ${wm} --out ${T_OUT}/${wm})
    set_tests_properties(${T_NAME}_${wm} PROPERTIES
                         LABELS "e2e;sandbox;desktop;${ZORV_DESKTOP_LABEL_${wm}}"
                         ${ZORV_DESKTOP_TEST_PROPERTIES})
  endforeach()
endfunction()
