#!/usr/bin/env bash
# Installs the Debian packages that building and testing Nordwisp need. Idempotent: quiet when
# everything is already there. Extra package names may be passed as arguments.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source
    libfreetype-dev libfontconfig-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev
    libxcursor-dev libasound2-dev
    libgtest-dev libgmock-dev
    libbenchmark-dev
    libcli11-dev
    xvfb xauth fonts-dejavu-core libxtst6
    dpkg-dev lintian man-db
    lv2-dev sordi lilv-utils
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
log=$(mktemp)
if ! { asRoot apt-get -o DPkg::Lock::Timeout=900 update -qq && asRoot env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: could not install: ${missing[*]}" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
