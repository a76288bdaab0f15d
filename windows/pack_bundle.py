#!/usr/bin/env python3
"""Packs the Windows bundle into a zip that unpacks into a VST3 folder:
    pack_bundle.py <bundle folder Nordwisp.vst3> <zip file>
Entries are sorted and dated by the module's time so that equal builds give equal files."""

import os
import sys
import zipfile

bundle, output = sys.argv[1], sys.argv[2]
parent = os.path.dirname (os.path.abspath (bundle))
module = os.path.join (bundle, "Contents", "x86_64-win", os.path.basename (bundle))
if not os.path.isfile (module):
    sys.exit ("pack_bundle: %s is missing" % module)

entries = []
for folder, subfolders, files in os.walk (bundle):
    subfolders.sort()
    entries.append (folder)
    entries += [os.path.join (folder, name) for name in sorted (files)]

stamp = max (zipfile.ZipInfo.from_file (module).date_time, (1980, 1, 1, 0, 0, 0))
temporary = output + ".part"
with zipfile.ZipFile (temporary, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in entries:
        name = os.path.relpath (path, parent).replace (os.sep, "/")
        if os.path.isdir (path):
            info = zipfile.ZipInfo (name + "/", stamp)
            info.external_attr = 0o40755 << 16 | 0x10
            archive.writestr (info, b"")
        else:
            info = zipfile.ZipInfo (name, stamp)
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open (path, "rb") as f:
                archive.writestr (info, f.read())
os.replace (temporary, output)
