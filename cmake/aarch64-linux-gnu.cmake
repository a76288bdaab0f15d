# Cross-compiles for 64-bit ARM Linux (Debian's arm64: Raspberry Pi OS 64-bit, Zynthian, MOD) with
# Debian's aarch64 cross compiler, against the arm64 libraries installed beside the build
# machine's own (multiarch, scripts/setup-arm64.sh). Programs such as juceaide come from the build
# machine; the aarch64 test programs run under qemu-user.
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (armTriple aarch64-linux-gnu)
set (CMAKE_C_COMPILER ${armTriple}-gcc)
set (CMAKE_CXX_COMPILER ${armTriple}-g++)
set (CMAKE_AR ${armTriple}-gcc-ar CACHE FILEPATH "")
set (CMAKE_RANLIB ${armTriple}-gcc-ranlib CACHE FILEPATH "")
set (CMAKE_STRIP ${armTriple}-strip CACHE FILEPATH "")
set (CMAKE_LIBRARY_ARCHITECTURE ${armTriple})

# pkgconf's wrapper for the triple reads the arm64 libraries' .pc files only.
set (PKG_CONFIG_EXECUTABLE ${armTriple}-pkg-config CACHE FILEPATH "")

# Headers and libraries from the multiarch folders (/usr/include/aarch64-linux-gnu,
# /usr/lib/aarch64-linux-gnu) and the cross toolchain's own root; programs from the build machine.
set (CMAKE_FIND_ROOT_PATH /usr/${armTriple})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# aarch64 has fused multiply-add in its base instruction set and GCC contracts a * b + c into one
# (a single rounding) by default, which x86-64's base set cannot do. The bar clock's arithmetic in
# floating point must round as it does on amd64, so that a render gives the same file on both:
# no contraction anywhere in this build.
set (CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set (CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# Test programs (CTest, GoogleTest's test listing) run under user-mode emulation with the arm64
# C library and loader installed multiarch (libc6:arm64), as on a device. Not with the cross
# toolchain's root (-L /usr/aarch64-linux-gnu): its loader is of another Debian revision than the
# libc6:arm64 that the other arm64 libraries bring in, the program gets the one with the other,
# and the first pthread_create never returns.
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
