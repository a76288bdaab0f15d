#!/usr/bin/env python3
"""Checks what a Windows host and its user see of the built module without loading it.

    check_module.py CHECK MODULE
    check_module.py --must-fail CHECK MODULE [FAULT...]

CHECK is one of: header, exports, imports, version, textEngine. Each prints the mismatches it finds and exits
with 1 when there are any. With --must-fail the check is run against a module that is known to be
wrong and succeeds only when it reports a fault containing each FAULT text given, which shows
that each part of the check can fail."""

import os
import struct
import sys

sys.path.insert (0, os.path.dirname (os.path.abspath (__file__)))
from pe_module import PEError, PEModule, parseVersionInfo

expectedModuleName = "Nordwisp.vst3"
expectedExports = ["ExitDll", "GetPluginFactory", "InitDll"]

# DLLs that every Windows installation ships. Anything else (the MinGW runtimes libstdc++-6,
# libgcc_s_seh-1 and libwinpthread-1 above all) would have to be installed next to the module.
systemDlls = {name.lower() for name in [
    "KERNEL32.dll", "USER32.dll", "GDI32.dll", "ADVAPI32.dll", "SHELL32.dll", "ole32.dll",
    "OLEAUT32.dll", "comdlg32.dll", "IMM32.dll", "SHLWAPI.dll", "VERSION.dll", "WININET.dll",
    "WINMM.dll", "WS2_32.dll", "WSOCK32.dll", "RPCRT4.dll", "dxgi.dll", "d2d1.dll", "DWrite.dll",
    "d3d11.dll", "dwmapi.dll", "UxTheme.dll", "opengl32.dll", "msvcrt.dll", "COMCTL32.dll",
    "SETUPAPI.dll", "CRYPT32.dll", "bcrypt.dll", "ntdll.dll", "WINSPOOL.DRV", "MSIMG32.dll"]}

expectedVersionStrings = {
    "CompanyName": "Brelmor",
    "FileDescription": "Nordwisp",
    "FileVersion": "1.0.0",
    "ProductName": "Nordwisp",
    "ProductVersion": "1.0.0",
}
usEnglish, westernCodePage = 0x0409, 1252
stringTableKey = "040904E4"


def checkHeader (module):
    faults = []
    if module.machine != PEModule.machineAmd64:
        faults.append ("machine is 0x%x, not AMD64 (0x8664)" % module.machine)
    if not module.characteristics & PEModule.fileIsDll:
        faults.append ("the image is not marked as a DLL")
    return faults


def checkExports (module):
    faults = []
    name, exports = module.exportDirectory()
    if name != expectedModuleName:
        faults.append ("export directory records the module name %r, not %r" % (name, expectedModuleName))
    if sorted (exports) != expectedExports:
        extra = sorted (set (exports) - set (expectedExports))
        missing = sorted (set (expectedExports) - set (exports))
        faults.append ("exports differ: unexpected %s, missing %s" % (extra, missing))
    return faults


def checkImports (module):
    dlls = module.importedDlls()
    faults = ["imports %s, which Windows does not ship" % dll for dll in dlls if dll.lower() not in systemDlls]
    if not dlls:
        faults.append ("the module imports nothing at all, so the import table was not read")
    return faults


def checkVersion (module):
    resources = module.versionResources()
    if len (resources) != 1:
        return ["%d version resources instead of one" % len (resources)]
    language, blob = resources[0]
    faults = []
    if language != usEnglish:
        faults.append ("the version resource has language 0x%04x, not US English 0x0409" % language)
    info = parseVersionInfo (blob)
    if info["fileVersion"] != (1, 0, 0, 0):
        faults.append ("fixed file version is %s, not 1.0.0.0" % ".".join (map (str, info["fileVersion"])))
    if info["productVersion"] != (1, 0, 0, 0):
        faults.append ("fixed product version is %s, not 1.0.0.0" % ".".join (map (str, info["productVersion"])))
    if info["translations"] != [(usEnglish, westernCodePage)]:
        faults.append ("translations are %s, not [(0x0409, 1252)]" % info["translations"])
    if list (info["strings"]) != [stringTableKey]:
        faults.append ("string tables are %s, not [%r]" % (list (info["strings"]), stringTableKey))
    strings = info["strings"].get (stringTableKey, {})
    for key, expected in expectedVersionStrings.items():
        if strings.get (key) != expected:
            faults.append ("%s is %r, not %r" % (key, strings.get (key), expected))
    for key in sorted (set (strings) - set (expectedVersionStrings)):
        faults.append ("unexpected version string %s = %r" % (key, strings[key]))
    return faults


def checkTextEngine (module):
    """What JUCE 7.0.5 gives under MinGW: text through GDI, DirectWrite neither imported nor
    loaded by name. A framework that brought DirectWrite to MinGW builds would show up here."""
    faults = []
    dlls = [dll.lower() for dll in module.importedDlls()]
    if "gdi32.dll" not in dlls:
        faults.append ("GDI32.dll is not imported")
    if "dwrite.dll" in dlls or b"dwrite" in module.data.lower() or "dwrite".encode ("utf-16-le") in module.data.lower():
        faults.append ("the module refers to DirectWrite")
    return faults


checks = {"header": checkHeader, "exports": checkExports, "imports": checkImports, "version": checkVersion,
          "textEngine": checkTextEngine}


def main (arguments):
    mustFail = arguments[:1] == ["--must-fail"]
    if mustFail:
        arguments = arguments[1:]
    if len (arguments) < 2 or (len (arguments) > 2 and not mustFail) or arguments[0] not in checks:
        print (__doc__, file = sys.stderr)
        return 2
    check, path, expectedFaults = arguments[0], arguments[1], arguments[2:]
    try:
        faults = checks[check] (PEModule (path))
    except (PEError, OSError, ValueError, IndexError, struct.error) as error:
        print ("%s: cannot read %s: %s" % (check, path, error), file = sys.stderr)
        return 2
    for fault in faults:
        print ("%s: %s" % (check, fault))
    if mustFail:
        if not faults:
            print ("%s: found nothing wrong in %s, which is built to be wrong" % (check, path))
        missed = [text for text in expectedFaults if not any (text in fault for fault in faults)]
        for text in missed:
            print ("%s: did not report the fault %r" % (check, text))
        return 0 if faults and not missed else 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit (main (sys.argv[1:]))
