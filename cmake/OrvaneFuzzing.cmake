# libFuzzer targets of the portable core, built only by a clang tree (the fuzz
# tree of scripts/lib/build-trees.sh): orvane_fuzz_targets builds them all.
#
# orvane_add_fuzz_target(name SOURCES ... CORPUS dir)
# A fuzz target over the sources listed (the core's sources compiled in, so
# the fuzzer sees their coverage). CORPUS is the target's folder of regression
# cases in the source tree: one hex text file per input that once crashed it.
# CTest (label fuzz) replays them and fuzzes for ORVANE_FUZZ_TEST_SECONDS;
# scripts/fuzz fuzzes for as long as asked and adds what it finds to CORPUS.
# Every target is listed in <build>/fuzz_targets.txt for scripts/fuzz.
set(ORVANE_FUZZ_TEST_SECONDS 5 CACHE STRING "How long ctest fuzzes each target")

function(orvane_write_fuzz_target_list)
  get_property(lines GLOBAL PROPERTY ORVANE_FUZZ_TARGET_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_custom_target(orvane_fuzz_targets)
  set_property(GLOBAL PROPERTY ORVANE_FUZZ_TARGET_LINES "")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvane_write_fuzz_target_list)
endif()

function(orvane_add_fuzz_target name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  orvane_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(orvane_fuzz_targets ${name})

  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_test(NAME fuzz.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/fuzz-target $<TARGET_FILE:${name}> ${ARG_CORPUS} ${work}
                   ${ORVANE_FUZZ_TEST_SECONDS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZ_TARGET_LINES "${name} $<TARGET_FILE:${name}> ${ARG_CORPUS} ${work}")
endfunction()
