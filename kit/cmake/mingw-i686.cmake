# Cross-compiling a Corvane plugin for 32-bit Windows with mingw-w64 on
# Linux (Debian's g++-mingw-w64-i686-posix):
#   cmake -S <plugin> -B <build> -DCMAKE_TOOLCHAIN_FILE=<kit>/share/corvane/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The kit is found wherever CMAKE_PREFIX_PATH points, outside the root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
