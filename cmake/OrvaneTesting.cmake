# GoogleTest, built from Debian's sources in every tree (cross-built for Windows).
set(ORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(WIN32)
  # GoogleTest's threading on Windows is Win32's own; no pthreads.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${ORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(WIN32)
  # The Win32 thread-model runtime has no std::mutex: GoogleTest gets the one
  # class that needs it from us, in everything that includes its headers.
  set(_notification ${PROJECT_SOURCE_DIR}/tests/support/windows/gtest_win32_notification.h)
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PUBLIC "SHELL:-include ${_notification}")
    target_link_options(${lib} INTERFACE -static)
  endforeach()
endif()

include(GoogleTest)

# orvane_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [SERIAL]
#                  [SERIAL_CASES gtest-filter] [OWN_MAIN])
# One executable, its cases discovered when CTest runs (under Wine for Windows).
# SERIAL marks cases that share global state of the platform (the profile, the
# registry) so CTest never runs them beside each other; SERIAL_CASES marks
# only the cases the filter names. OWN_MAIN: the sources bring main() (for
# options of their own), not GoogleTest's.
function(orvane_add_gtest name)
  cmake_parse_arguments(ARG "SERIAL;OWN_MAIN" "SERIAL_CASES" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orvane_defaults(${name})
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.")
  if(ARG_SERIAL_CASES)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_SERIAL_CASES}"
                         PROPERTIES ${props} RESOURCE_LOCK wine_global_state)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${ARG_SERIAL_CASES}" PROPERTIES ${props})
    return()
  endif()
  if(ARG_SERIAL)
    list(APPEND props RESOURCE_LOCK wine_global_state)
  endif()
  gtest_discover_tests(${name} ${discovery} PROPERTIES ${props})
endfunction()
