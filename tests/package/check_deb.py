#!/usr/bin/env python3
"""Checks the Debian package read back from its file:
    check_deb.py <package.deb> <version> [--lv2] [--presets <VST3 folder> <LV2 bundle>]
                 [--architecture <Debian architecture>]
its name, control fields, files with their owners and modes, that its binaries are stripped and
its Depends is what dpkg-shlibdeps finds for them, the man page, the copyright file and the
changelog. --lv2: the build made the LV2 bundle, so the package must carry it. --presets: the
build's factory presets, which the package must carry byte for byte, every .vstpreset in
/usr/share/vst3/presets/Brelmor/Nordwisp and the LV2 preset bundle in /usr/lib/lv2 (with --lv2).
--architecture: the package's, and its binaries' (`file` must name their machine); the build
machine's by default.
Prints every problem found and exits 1 if there was one."""

import gzip
import os
import re
import subprocess
import sys
import tempfile

deb, version = sys.argv[1], sys.argv[2]
withLv2 = "--lv2" in sys.argv[3:]
builtPresets = {}
if "--presets" in sys.argv[3:]:
    at = sys.argv.index ("--presets")
    vst3Presets, lv2Presets = sys.argv[at + 1], sys.argv[at + 2]
    for folder, installed, wanted in ((vst3Presets, "./usr/share/vst3/presets/Brelmor/Nordwisp/", True),
                                      (lv2Presets, "./usr/lib/lv2/Nordwisp-presets.lv2/", withLv2)):
        if wanted:
            for name in sorted (os.listdir (folder)):
                if name.endswith ((".vstpreset", ".ttl")):
                    builtPresets[installed + name] = os.path.join (folder, name)
problems = []


def run (*command, **options):
    return subprocess.run (command, capture_output=True, text=True, **options)


def check (condition, message):
    if not condition:
        problems.append (message)


if "--architecture" in sys.argv[3:]:
    architecture = sys.argv[sys.argv.index ("--architecture") + 1]
else:
    architecture = run ("dpkg", "--print-architecture").stdout.strip()
# The VST3 bundle's folder for the architecture, and what `file` calls its machine.
bundleFolder, machine = { "amd64": ("x86_64-linux", "x86-64"), "arm64": ("aarch64-linux", "ARM aarch64") }[architecture]
check (os.path.basename (deb) == "nordwisp_%s_%s.deb" % (version, architecture),
       "file name is %s" % os.path.basename (deb))

# Control fields.
fields = {}
for line in run ("dpkg-deb", "-f", deb).stdout.splitlines():
    match = re.match (r"^([A-Za-z-]+): ?(.*)$", line)
    if match:
        fields[match.group (1)] = match.group (2)

expected = { "Package": "nordwisp", "Version": version, "Architecture": architecture, "Section": "sound",
             "Priority": "optional" }
for name, value in expected.items():
    check (fields.get (name) == value, "%s is %r, expected %r" % (name, fields.get (name), value))
for name in ("Maintainer", "Installed-Size", "Depends", "Description"):
    check (fields.get (name), "no %s field" % name)

# Files: exactly these, owned by root, with these modes.
bundleSo = "./usr/lib/vst3/Nordwisp.vst3/Contents/%s/Nordwisp.so" % bundleFolder
files = { "./usr/bin/nordwisp-render": "-rwxr-xr-x",
          bundleSo: "-rw-r--r--",
          "./usr/share/man/man1/nordwisp-render.1.gz": "-rw-r--r--",
          "./usr/share/doc/nordwisp/copyright": "-rw-r--r--",
          "./usr/share/doc/nordwisp/changelog.gz": "-rw-r--r--" }
lv2Bundle = "./usr/lib/lv2/Nordwisp.lv2/"

listing = {}
for line in run ("dpkg-deb", "-c", deb).stdout.splitlines():
    parts = line.split (None, 5)
    mode, owner, path = parts[0], parts[1], parts[5]
    listing[path.rstrip ("/") if path != "./" else path] = (mode, owner)
    check (owner == "root/root", "%s is owned by %s" % (path, owner))
    if mode.startswith ("d"):
        check (mode == "drwxr-xr-x", "folder %s has mode %s" % (path, mode))

# The presets: every one the build wrote, nothing else under their folders.
check (not "--presets" in sys.argv[3:] or any (p.endswith (".vstpreset") for p in builtPresets), "the build wrote no .vstpreset")
files.update ({ path: "-rw-r--r--" for path in builtPresets })

for path, mode in files.items():
    check (path in listing, "%s is missing" % path)
    if path in listing:
        check (listing[path][0] == mode, "%s has mode %s, expected %s" % (path, listing[path][0], mode))

if withLv2:
    check (lv2Bundle + "manifest.ttl" in listing, "%smanifest.ttl is missing" % lv2Bundle)

for path, (mode, owner) in listing.items():
    if mode.startswith ("d"):
        continue
    if path in files:
        continue
    if withLv2 and path.startswith (lv2Bundle):
        check (mode == "-rw-r--r--", "%s has mode %s" % (path, mode))
        continue
    problems.append ("unexpected file %s" % path)

with tempfile.TemporaryDirectory() as scratch:
    root = os.path.join (scratch, "debian", "nordwisp")
    os.makedirs (root)
    subprocess.run (["dpkg-deb", "-x", deb, root], check=True)

    # Each preset is the build's, byte for byte.
    for path, built in builtPresets.items():
        packed = os.path.join (root, path)
        if os.path.exists (packed):
            with open (packed, "rb") as a, open (built, "rb") as b:
                check (a.read() == b.read(), "%s differs from the build's %s" % (path, built))

    # The LV2 manifest names the bundle's library, which must be there.
    manifest = os.path.join (root, lv2Bundle, "manifest.ttl")
    if withLv2 and os.path.exists (manifest):
        with open (manifest) as f:
            binaries = set (re.findall (r"lv2:binary\s+<([^>]+)>", f.read()))
        check (binaries, "the LV2 manifest names no lv2:binary")
        for binary in binaries:
            check (os.path.isfile (os.path.join (root, lv2Bundle, binary)), "the LV2 manifest's binary %s is missing" % binary)

    # Binaries: ELF files without a symbol table or build notes, as dh_strip leaves them.
    elfFiles = []
    for folder, _, names in os.walk (root):
        for name in names:
            path = os.path.join (folder, name)
            with open (path, "rb") as f:
                if f.read (4) == b"\x7fELF":
                    elfFiles.append (path)
    check (len (elfFiles) == (3 if withLv2 else 2), "ELF files: %s" % [os.path.relpath (p, root) for p in elfFiles])
    for path in elfFiles:
        described = run ("file", "-b", path).stdout
        check (machine in described, "%s is not for %s: %s" % (os.path.relpath (path, root), machine, described.strip()))
        sections = run ("readelf", "-S", "-W", path).stdout
        for section in (".symtab", ".comment", ".debug_info"):
            check (" " + section + " " not in sections, "%s carries %s" % (os.path.relpath (path, root), section))

    # Depends as dpkg-shlibdeps finds it for those binaries.
    with open (os.path.join (scratch, "debian", "control"), "w") as f:
        f.write ("Source: nordwisp\n\nPackage: nordwisp\nArchitecture: any\n")
    shlibdeps = run ("dpkg-shlibdeps", "-O", *[os.path.relpath (p, scratch) for p in elfFiles], cwd=scratch,
                     env=dict (os.environ, DEB_HOST_ARCH=architecture))
    found = re.search (r"^shlibs:Depends=(.*)$", shlibdeps.stdout, re.M)
    check (found is not None, "dpkg-shlibdeps failed: %s" % shlibdeps.stderr.strip())
    if found:
        check (fields.get ("Depends") == found.group (1),
               "Depends is %r, dpkg-shlibdeps says %r" % (fields.get ("Depends"), found.group (1)))
    check ("libc6" in fields.get ("Depends", ""), "Depends lacks libc6")

    # The man page renders without a warning and documents the default plug-in.
    manPage = os.path.join (root, "usr/share/man/man1/nordwisp-render.1.gz")
    if os.path.exists (manPage):
        rendered = run ("man", "--warnings", "-l", "-Tutf8", manPage, env=dict (os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        check (rendered.returncode == 0 and not rendered.stderr.strip(), "man page: %s" % rendered.stderr.strip())
        # Plain text: no overstrike or colour for bold and italics, no line breaks inside a path.
        text = re.sub (r"\x1b\[[0-9;]*m", "", re.sub (r".\x08", "", rendered.stdout))
        text = " ".join (text.split())
        check ("NORDWISP-RENDER(1)" in text, "man page has no NORDWISP-RENDER(1) heading")
        check ("/usr/lib/vst3/Nordwisp.vst3" in text, "man page does not name the default bundle")
        check ("Nordwisp " + version in text, "man page does not carry version %s" % version)

    # The copyright file: machine-readable, ours under GPL-3.0-or-later, the framework's terms.
    copyrightPath = os.path.join (root, "usr/share/doc/nordwisp/copyright")
    if os.path.exists (copyrightPath):
        with open (copyrightPath) as f:
            stanzas = [s for s in re.split (r"\n\s*\n", f.read()) if s.strip()]
        check (stanzas[0].startswith ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
               "copyright is not in the machine-readable format")
        fileStanzas = { re.search (r"^Files:\s*(.*)$", s, re.M).group (1): s for s in stanzas if s.startswith ("Files:") }
        check ("*" in fileStanzas and "License: GPL-3+" in fileStanzas.get ("*", "") and "Brelmor" in fileStanzas.get ("*", ""),
               "copyright: Files: * is not Brelmor's under GPL-3+")
        check ("juce/modules/*" in fileStanzas and "License: GPL-3" in fileStanzas.get ("juce/modules/*", ""),
               "copyright: no stanza for the JUCE modules under GPL-3")
        check (any ("VST3_SDK" in name for name in fileStanzas), "copyright: no stanza for the VST3 SDK")
        licences = { re.search (r"^License:\s*(\S+)", s, re.M).group (1) for s in stanzas if s.startswith ("License:") }
        used = { re.search (r"^License:\s*(\S+)", s, re.M).group (1) for s in fileStanzas.values() }
        check (used <= licences, "copyright: licences without text: %s" % sorted (used - licences))

    # The changelog's latest entry is this version.
    changelogPath = os.path.join (root, "usr/share/doc/nordwisp/changelog.gz")
    if os.path.exists (changelogPath):
        with gzip.open (changelogPath, "rt") as f:
            first = f.readline()
        check (first.startswith ("nordwisp (%s) " % version), "changelog starts with %r" % first.strip())

for problem in problems:
    print ("check_deb: " + problem)
sys.exit (1 if problems else 0)
