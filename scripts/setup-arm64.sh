#!/usr/bin/env bash
# Installs what the 64-bit ARM cross-build and its tests need: Debian's aarch64 cross compiler,
# the arm64 builds (multiarch, beside the amd64 ones) of the libraries the build links and the
# tests open and of the C and C++ runtimes (which the emulated programs load and dpkg-shlibdeps
# looks up for the package), pkgconf's aarch64 wrapper, and qemu-user to run the aarch64
# programs. Idempotent and quiet when all is there.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

arm64Packages=(
    libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxtst6
    libasound2-dev
    libgtest-dev libgmock-dev
    libc6 libstdc++6 libgcc-s1
    pkgconf
)
arm64Packages=("${arm64Packages[@]/%/:arm64}")

# The arm64 packages can only be looked at once dpkg knows the architecture.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "setup-arm64: adding the arm64 architecture to dpkg"
    asRoot dpkg --add-architecture arm64
    aptGet update -qq >/dev/null
fi

scripts/setup.sh crossbuild-essential-arm64 qemu-user "${arm64Packages[@]}"
