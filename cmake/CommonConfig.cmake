# One place for the language standard, warnings and Qt defines of every target.
add_library(zorv_common INTERFACE)
target_compile_features(zorv_common INTERFACE cxx_std_20)
# Every project include names its folder from the repository's root: "command/shell.h".
target_include_directories(zorv_common INTERFACE ${PROJECT_SOURCE_DIR})
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(zorv_common INTERFACE -Wall -Wextra -Wpedantic -Wcast-qual -Wcast-align
  -Woverloaded-virtual -Wold-style-cast -Wnon-virtual-dtor -Wshadow)
# Off for whoever builds from source with another compiler; scripts/configure turns it on, so
# every build the project makes stops at a warning.
option(ZORV_WARNINGS_AS_ERRORS "Stop the build at any compiler warning" OFF)
if(ZORV_WARNINGS_AS_ERRORS)
  target_compile_options(zorv_common INTERFACE -Werror)
endif()
target_compile_definitions(zorv_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
