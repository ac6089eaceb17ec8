# Test helpers shared by every test folder.
set(ZORV_SANDBOX ${PROJECT_SOURCE_DIR}/standin/sandbox)

# zorv_add_sandbox_test(NAME n COMMAND cmd... [ENVIRONMENT k=v...] [LABELS l...] [TIMEOUT s])
# Runs the command inside the stand-in world (a fresh one per test), offscreen Qt by default.
function(zorv_add_sandbox_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
  add_test(NAME ${T_NAME}
           COMMAND ${ZORV_SANDBOX} --build ${PROJECT_BINARY_DIR} -- ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "sandbox;${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
endfunction()
