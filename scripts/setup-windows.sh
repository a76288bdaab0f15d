#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests need: the mingw-w64 toolchain, the static
# zlib for it, nsis for the installer, wine to run the tests, and source entries so that libpng
# and libjpeg-turbo can be fetched with apt-get source (they have no mingw packages). Idempotent
# and quiet when all is there.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev wine64 wine dpkg-dev python3 xz-utils nsis

srcList=/etc/apt/sources.list.d/nordwisp-deb-src.sources

hasDebSrc()
{
    grep -rqsE '^(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

if ! hasDebSrc; then
    # Mirror the Debian entries already configured (deb822 or one-line style), as deb-src, in a
    # file of our own so that the system's own source lists stay as they are.
    entries=$(python3 - <<'PY'
import glob, re

stanzas = []
for path in ["/etc/apt/sources.list.d/debian.sources"] + sorted (glob.glob ("/etc/apt/sources.list.d/*.sources")):
    try:
        text = open (path).read()
    except OSError:
        continue
    for block in re.split (r"\n\s*\n", text):
        fields = {}
        for line in block.splitlines():
            if line.startswith ("#") or ":" not in line:
                continue
            key, value = line.split (":", 1)
            fields[key.strip()] = value.strip()
        if "deb" in fields.get ("Types", "").split() and "debian" in fields.get ("URIs", ""):
            stanza = "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n" % (fields["URIs"], fields["Suites"], fields.get ("Components", "main"))
            if "Signed-By" in fields:
                stanza += "Signed-By: %s\n" % fields["Signed-By"]
            if stanza not in stanzas:
                stanzas.append (stanza)

for path in ["/etc/apt/sources.list"] + sorted (glob.glob ("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open (path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match (r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)$", line.strip())
        if m and "debian" in m.group (2):
            stanza = "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n" % (m.group (2), m.group (3), m.group (4))
            if stanza not in stanzas:
                stanzas.append (stanza)

print ("\n".join (stanzas))
PY
)
    if [ -z "$entries" ]; then
        echo "setup-windows: no Debian package source found to mirror as deb-src" >&2
        exit 1
    fi
    echo "setup-windows: adding Debian source entries (deb-src) in $srcList"
    printf '%s\n' "$entries" | asRoot tee "$srcList" >/dev/null
    aptGet update -qq >/dev/null
fi
