# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which the
# framework's std::thread and std::mutex use). The C and C++ runtimes are linked statically so
# that the module needs no DLL beyond those that Windows ships.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (mingwTriple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingwTriple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingwTriple}-g++-posix)
set (CMAKE_RC_COMPILER ${mingwTriple}-windres)
set (CMAKE_AR ${mingwTriple}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB ${mingwTriple}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw sysroot and from the prefix that the build script
# fills (libpng, libjpeg-turbo); programs such as juceaide come from the build machine.
set (CMAKE_FIND_ROOT_PATH /usr/${mingwTriple} ${NORDWISP_WINDOWS_PREFIX})
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NORDWISP_WINDOWS_PREFIX)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
