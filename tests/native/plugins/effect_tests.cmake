# The shipped effects' contract and pixel tests, one program built the same
# way natively (dlopen) and for Windows (LoadLibraryA under Wine); included by
# tests/native/plugins and tests/windows/plugins.
set(_effect_test_dir ${PROJECT_SOURCE_DIR}/tests/native/plugins)
orvane_add_gtest(plugin_effect_tests
  SOURCES ${_effect_test_dir}/effect_cases.cpp
          ${_effect_test_dir}/effect_fixture.cpp
          ${_effect_test_dir}/plugin_module.cpp
          ${_effect_test_dir}/effect_contract_test.cpp
          ${_effect_test_dir}/effect_pixel_test.cpp
  LIBS orvane_test_support ${CMAKE_DL_LIBS})
target_include_directories(plugin_effect_tests PRIVATE ${_effect_test_dir})
# The tests load the modules from bin/, so they are built first.
get_property(_effect_targets GLOBAL PROPERTY ORVANE_EFFECT_TARGETS)
add_dependencies(plugin_effect_tests ${_effect_targets})
