# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The -posix compilers: their thread model gives a working std::thread.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KRENVATO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KRENVATO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRENVATO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KRENVATO_MINGW_PREFIX}-windres)
set(CMAKE_STRIP /usr/bin/${KRENVATO_MINGW_PREFIX}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${KRENVATO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs and the tests run without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests of the cross build run under Wine.
find_program(KRENVATO_WINE wine)
if(KRENVATO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KRENVATO_WINE})
endif()
