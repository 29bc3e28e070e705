# Compile and link settings every Orvane target shares.

# Programs and modules of one build tree land together in bin/, so a test
# finds the plug-ins and modules it loads beside itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

if(WIN32)
  # Windows headers: no min/max macros, the W functions stay explicit, and
  # strsafe.h (pulled in by dshow.h) leaves the C library alone.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX STRSAFE_NO_DEPRECATE
                          _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

function(orvane_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(WIN32)
    # No runtime DLL beside our files: the C, C++ and thread runtimes are linked in.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  elseif(ORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer -g)
    target_link_options(${target} PRIVATE -fsanitize=${ORVANE_SANITIZE})
  endif()
endfunction()

# orvane_module_runtime(target): a Windows DLL that hosts load and free over
# and over. Its entry point is runtime/module_entry.cpp, which after the C
# runtime's own unload gives back what the statically linked GCC runtime
# keeps (its exception pool, the locks and the TLS slot libgcc creates through
# the copy of libgcc_eh that runtime/CMakeLists.txt makes, found first on the
# library path). Without it every load and unload leaked about 19 KB and a
# handle (32-bit) or 75 KB (64-bit).
function(orvane_module_runtime target)
  if(NOT WIN32)
    return()
  endif()
  target_link_libraries(${target} PRIVATE orvane_module_entry)
  target_link_options(${target} PRIVATE -L${ORVANE_RUNTIME_LIBRARY_DIR})
  add_dependencies(${target} orvane_runtime_library)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVANE_RUNTIME_LIBRARY_DIR}/libgcc_eh.a)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--entry=_OrvaneModuleEntry@12)
  else()
    target_link_options(${target} PRIVATE -Wl,--entry=OrvaneModuleEntry)
  endif()
endfunction()

# A dynamic library loaded by path at run time (a FreeFrame plug-in, a test
# fixture): no "lib" prefix, and on 32-bit Windows undecorated stdcall exports.
function(orvane_add_module target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  orvane_defaults(${target})
  orvane_module_runtime(${target})
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()
