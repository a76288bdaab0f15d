#!/usr/bin/env bash
# Makes a package that is wrong in ways the checks must catch, from the good one:
#   make-wrong-deb.sh <good.deb> <unstripped program> <wrong.deb>
# The program is not stripped, the man page is missing, the copyright file is group-writable,
# a stray file lies in the doc folder, Depends is cut down to libc6, one factory preset is
# missing and two are damaged.
set -euo pipefail
good=$1 program=$2 wrong=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -R "$good" "$work/root"
install -m 0755 "$program" "$work/root/usr/bin/nordwisp-render"
rm "$work/root/usr/share/man/man1/nordwisp-render.1.gz"
chmod 0664 "$work/root/usr/share/doc/nordwisp/copyright"
echo "stray" >"$work/root/usr/share/doc/nordwisp/README"
sed -i 's/^Depends: .*/Depends: libc6/' "$work/root/DEBIAN/control"
presets=$work/root/usr/share/vst3/presets/Brelmor/Nordwisp
rm "$presets/Free Loop.vstpreset"
printf 'X' | dd of="$presets/Short Stabs.vstpreset" bs=1 seek=60 conv=notrunc status=none
sed -i 's/StateString> "/StateString> "x/' "$work/root/usr/lib/lv2/Nordwisp-presets.lv2/sparse-pairs.ttl"
(cd "$work/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$work/root/DEBIAN/md5sums"
# Quick to pack: the checks read what is in it, not how it is compressed.
dpkg-deb --root-owner-group -Zgzip -z1 --build "$work/root" "$wrong" >/dev/null
