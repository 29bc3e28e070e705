# Shared part of the two mingw-w64 toolchain files.
# The Win32 thread-model compilers: the posix ones link winpthreads into every
# C++ module (through the runtime's exception and thread-local support), and
# winpthreads takes a TLS slot each time a module is loaded without giving it
# back, so a host that reloads a plug-in or Orvane.ax about a thousand times
# would run out of slots. Nothing of ours needs std::thread.
set(CMAKE_C_COMPILER ${ORVANE_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# CTest starts every Windows program through Wine, in the project's own prefix,
# and again when Wine lost it as it started.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test-run)
