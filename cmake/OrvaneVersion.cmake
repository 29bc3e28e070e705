# The version of Orvane is the CMake project's (CMakeLists.txt), set there
# only. This makes it reachable by what cannot read CMake variables: a
# header for C, C++ and resource scripts (target orvane_version), and a text
# file for the packaging (scripts/release reads <build>/generated/version).

# The version resource's texts: the major version and two digits of minor
# ("1.00", "1.12"), then the patch when there is one ("1.02.3").
set(ORVANE_VERSION_RESOURCE_TEXT ${PROJECT_VERSION_MAJOR})
if(PROJECT_VERSION_MINOR LESS 10)
  string(APPEND ORVANE_VERSION_RESOURCE_TEXT ".0${PROJECT_VERSION_MINOR}")
else()
  string(APPEND ORVANE_VERSION_RESOURCE_TEXT ".${PROJECT_VERSION_MINOR}")
endif()
if(PROJECT_VERSION_PATCH GREATER 0)
  string(APPEND ORVANE_VERSION_RESOURCE_TEXT ".${PROJECT_VERSION_PATCH}")
endif()

set(ORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvane_version.h.in ${ORVANE_GENERATED_DIR}/orvane_version.h @ONLY)
file(CONFIGURE OUTPUT ${ORVANE_GENERATED_DIR}/version CONTENT "${PROJECT_VERSION}\n")

add_library(orvane_version INTERFACE)
target_include_directories(orvane_version INTERFACE ${ORVANE_GENERATED_DIR})
