#!/usr/bin/env bash
# Makes the Debian package from an already built tree:
#   build-deb.sh <build folder> <config> <version> <packaging folder> <man page> <output .deb>
#                <Debian architecture> <strip>
# (the architecture and the strip program are the binaries': arm64 and aarch64-linux-gnu-strip
# for the arm64 cross build).
# The build's install rules (component Nordwisp) fill a staging root under /usr; binaries are
# stripped as dh_strip does, the man page and changelog compressed as dh_compress does, and the
# Depends field comes from dpkg-shlibdeps. Equal builds give equal packages: every file is dated
# SOURCE_DATE_EPOCH (default: the changelog's date) and the tar members are owned by root.
set -euo pipefail
build=$1 config=$2 version=$3 packaging=$4 manPage=$5 output=$6 architecture=$7 strip=$8

changelogVersion=$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)
if [ "$changelogVersion" != "$version" ]; then
    echo "build-deb: packaging/changelog starts with version $changelogVersion, the project is $version;" \
         "add an entry for $version" >&2
    exit 1
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$packaging/changelog" -S Timestamp)}

work=$(mktemp -d "$build/deb-stage.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/debian/nordwisp
doc=$root/usr/share/doc/nordwisp

DESTDIR=$root cmake --install "$build" --config "$config" --component Nordwisp --prefix /usr \
    >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }

install -d -m 0755 "$doc" "$root/usr/share/man/man1"
install -m 0644 "$packaging/copyright" "$doc/copyright"
gzip -9n <"$packaging/changelog" >"$doc/changelog.gz"
gzip -9n <"$manPage" >"$root/usr/share/man/man1/nordwisp-render.1.gz"

# Every ELF file: the program and each bundle's shared object.
mapfile -t elfFiles < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print | sort)
for file in "${elfFiles[@]}"; do
    case $file in
        */bin/*) "$strip" --remove-section=.comment --remove-section=.note "$file" ;;
        *) "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
    esac
done

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/"*

# dpkg-shlibdeps reads the package's name from a control file beside the staging root, and the
# architecture whose libraries it looks up from DEB_HOST_ARCH.
printf 'Source: nordwisp\n\nPackage: nordwisp\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && DEB_HOST_ARCH=$architecture dpkg-shlibdeps -O "${elfFiles[@]#"$work/"}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') \
    || { cat "$work/shlibdeps.log" >&2; exit 1; }
if [ -z "$depends" ]; then
    cat "$work/shlibdeps.log" >&2
    echo "build-deb: dpkg-shlibdeps found no dependencies" >&2
    exit 1
fi

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$work/md5sums"
install -d -m 0755 "$root/DEBIAN"
install -m 0644 "$work/md5sums" "$root/DEBIAN/md5sums"
installedSize=$(du -k -s --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: nordwisp
Version: $version
Architecture: $architecture
Maintainer: Nordwisp developers <dev@nordwisp.invalid>
Installed-Size: $installedSize
Depends: $depends
Section: sound
Priority: optional
Description: MIDI chord generator plug-in
 Nordwisp is a MIDI generator for digital audio workstations. It keeps the
 pitch classes of the notes played into it and, once per bar of the host's
 tempo and time signature, plays a new random chord drawn from them, in a
 chosen octave and at a fixed velocity. Its six parameters set the chord's
 size, whether the incoming notes pass, whether the bar follows the host's
 timeline, when the chord is released, the velocity and the octave. Audio
 passes through untouched.
 .
 This package holds the plug-in as a VST3 bundle in /usr/lib/vst3 and as an
 LV2 bundle in /usr/lib/lv2, eight factory presets for hosts' preset menus
 in both formats, and nordwisp-render, a command-line host that plays a MIDI
 file through the plug-in and writes the chords it sends out as a new MIDI
 file.
CONTROL

find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$root" "$output.part" >/dev/null
mv "$output.part" "$output"
