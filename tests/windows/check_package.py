#!/usr/bin/env python3
"""Checks the Windows zip: unpacked into a VST3 folder it must give exactly the bundle that Windows
hosts look for, holding the very module that was built.
    check_package.py <zip file> <built module>"""

import sys
import zipfile

expectedEntries = [
    "Nordwisp.vst3/",
    "Nordwisp.vst3/Contents/",
    "Nordwisp.vst3/Contents/x86_64-win/",
    "Nordwisp.vst3/Contents/x86_64-win/Nordwisp.vst3",
]


def main (package, module):
    faults = []
    with zipfile.ZipFile (package) as archive:
        names = archive.namelist()
        if names != expectedEntries:
            faults.append ("entries are %s, not %s" % (names, expectedEntries))
        bad = archive.testzip()
        if bad is not None:
            faults.append ("entry %s is damaged" % bad)
        if expectedEntries[-1] in names:
            with open (module, "rb") as f:
                if archive.read (expectedEntries[-1]) != f.read():
                    faults.append ("the packed module differs from the built one")
    for fault in faults:
        print ("package: %s" % fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit (main (*sys.argv[1:3]))
