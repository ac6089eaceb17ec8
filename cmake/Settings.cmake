# Build-time settings; they end up in the generated header zorv/settings.h.
set(ZORV_DIST_BASE_URL "" CACHE STRING
    "Base address of the distribution server the client archives are downloaded from (https; empty: none)")
set(ZORV_SITE_URL "https://www.zorv.example" CACHE STRING "Product web-site address")
set(ZORV_SITE_LABEL "" CACHE STRING "Label of the alert panel's site link (empty: the site's host name)")
set(ZORV_SIGNING_KEY_FILE "${CMAKE_CURRENT_SOURCE_DIR}/packaging/zorv-signing-key.pub.pem" CACHE FILEPATH
    "PEM public key that install checks the archive signature against")

set(ZORV_ROOT_HELPER_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/zorv/zorv-admin-helper" CACHE STRING
    "Installed path of the root helper: the programs run it through pkexec, the polkit policy names it")
set(ZORV_DISTRIBUTION_CONF "${CMAKE_INSTALL_FULL_SYSCONFDIR}/zorv-desktop/distribution.conf"
    CACHE STRING "Root's file naming the distribution server and the signing key")
if(NOT IS_ABSOLUTE "${ZORV_DISTRIBUTION_CONF}")
  message(FATAL_ERROR "ZORV_DISTRIBUTION_CONF must be an absolute path")
endif()
if(NOT IS_ABSOLUTE "${ZORV_ROOT_HELPER_PATH}")
  message(FATAL_ERROR "ZORV_ROOT_HELPER_PATH must be an absolute path, got '${ZORV_ROOT_HELPER_PATH}'")
endif()

if(ZORV_DIST_BASE_URL STREQUAL "")
  message(WARNING "No distribution server is configured (ZORV_DIST_BASE_URL): Install/Update "
                  "will say so until an administrator names one in ${ZORV_DISTRIBUTION_CONF}. "
                  "Set -DZORV_DIST_BASE_URL=https://host and -DZORV_SIGNING_KEY_FILE=key.pem.")
elseif(NOT ZORV_DIST_BASE_URL MATCHES "^https://[^/?#]+")
  message(FATAL_ERROR "ZORV_DIST_BASE_URL must be an https address (https://host[:port]), got '${ZORV_DIST_BASE_URL}'")
endif()
string(REGEX REPLACE "/+$" "" ZORV_DIST_BASE_URL_CLEAN "${ZORV_DIST_BASE_URL}")
if(NOT EXISTS "${ZORV_SIGNING_KEY_FILE}")
  message(FATAL_ERROR "ZORV_SIGNING_KEY_FILE '${ZORV_SIGNING_KEY_FILE}' does not exist")
endif()
file(READ "${ZORV_SIGNING_KEY_FILE}" ZORV_SIGNING_KEY_PEM)
if(NOT ZORV_SIGNING_KEY_PEM MATCHES "-----BEGIN PUBLIC KEY-----")
  message(FATAL_ERROR "ZORV_SIGNING_KEY_FILE '${ZORV_SIGNING_KEY_FILE}' holds no PEM public key")
endif()
string(STRIP "${ZORV_SIGNING_KEY_PEM}" ZORV_SIGNING_KEY_PEM)
if(ZORV_SITE_LABEL STREQUAL "")
  string(REGEX REPLACE "^[a-zA-Z]+://([^/:?#]*).*$" "\\1" ZORV_SITE_LABEL_EFFECTIVE "${ZORV_SITE_URL}")
else()
  set(ZORV_SITE_LABEL_EFFECTIVE "${ZORV_SITE_LABEL}")
endif()
set(ZORV_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/generated")

# An uninstalled build (the demo, the tests) runs its root helper from the build tree; a build
# for a package names only the installed one.
if(DEFINED ZORV_BUILD_TESTS AND NOT ZORV_BUILD_TESTS)
  set(zorv_build_tree_helper_default OFF)
else()
  set(zorv_build_tree_helper_default ON)
endif()
option(ZORV_BUILD_TREE_HELPER "Run the build tree's root helper where none is installed"
       ${zorv_build_tree_helper_default})
if(ZORV_BUILD_TREE_HELPER)
  cmake_path(GET ZORV_ROOT_HELPER_PATH FILENAME zorv_helper_file)
  set(ZORV_BUILD_ROOT_HELPER_PATH "${CMAKE_BINARY_DIR}/root/${zorv_helper_file}")
else()
  set(ZORV_BUILD_ROOT_HELPER_PATH "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${ZORV_GENERATED_INCLUDE_DIR}/zorv/settings.h @ONLY)
