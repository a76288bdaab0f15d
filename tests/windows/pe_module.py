"""A small reader for 64-bit Windows modules (PE32+): header, exports, imports and the version
resource, read straight from the file's bytes so that the checks depend on no Windows tool."""

import struct


class PEError (Exception):
    pass


class PEModule:
    machineAmd64 = 0x8664
    fileIsDll = 0x2000
    rtVersion = 16

    def __init__ (self, path):
        with open (path, "rb") as f:
            self.data = f.read()

        if self.data[:2] != b"MZ":
            raise PEError ("not an MZ executable")
        peOffset = self.u32 (0x3C)
        if self.data[peOffset:peOffset + 4] != b"PE\0\0":
            raise PEError ("no PE signature")

        coff = peOffset + 4
        self.machine, sectionCount = struct.unpack_from ("<HH", self.data, coff)
        optionalSize, self.characteristics = struct.unpack_from ("<HH", self.data, coff + 16)
        optional = coff + 20
        self.magic = self.u16 (optional)
        if self.magic != 0x20B:
            raise PEError ("not a PE32+ (64-bit) image: optional header magic 0x%x" % self.magic)

        directoryCount = self.u32 (optional + 108)
        self.directories = [struct.unpack_from ("<II", self.data, optional + 112 + 8 * i)
                            for i in range (min (directoryCount, 16))]

        self.sections = []
        table = optional + optionalSize
        for i in range (sectionCount):
            entry = table + 40 * i
            name = self.data[entry:entry + 8].rstrip (b"\0").decode ("latin-1")
            virtualSize, virtualAddress, rawSize, rawOffset = struct.unpack_from ("<IIII", self.data, entry + 8)
            self.sections.append ((name, virtualAddress, max (virtualSize, rawSize), rawOffset, rawSize))

    # --- raw access -----------------------------------------------------------------------------
    def u16 (self, offset):
        return struct.unpack_from ("<H", self.data, offset)[0]

    def u32 (self, offset):
        return struct.unpack_from ("<I", self.data, offset)[0]

    def offsetOf (self, rva):
        for _, virtualAddress, size, rawOffset, rawSize in self.sections:
            if virtualAddress <= rva < virtualAddress + size:
                if rva - virtualAddress >= rawSize:
                    raise PEError ("RVA 0x%x lies in a section's uninitialised tail" % rva)
                return rawOffset + rva - virtualAddress
        raise PEError ("RVA 0x%x lies in no section" % rva)

    def cString (self, rva):
        start = self.offsetOf (rva)
        end = self.data.index (b"\0", start)
        return self.data[start:end].decode ("latin-1")

    def directory (self, index):
        return self.directories[index] if index < len (self.directories) else (0, 0)

    # --- exports and imports --------------------------------------------------------------------
    def exportDirectory (self):
        """Returns (recorded module name, [exported names]); a module without exports gives (None, [])."""
        rva, size = self.directory (0)
        if rva == 0 or size == 0:
            return None, []
        base = self.offsetOf (rva)
        nameRva = self.u32 (base + 12)
        nameCount = self.u32 (base + 24)
        namesRva = self.u32 (base + 32)
        names = [self.cString (self.u32 (self.offsetOf (namesRva) + 4 * i)) for i in range (nameCount)]
        return self.cString (nameRva), names

    def importedDlls (self):
        """Names of the DLLs that the loader must find: the import table and the delay-load table."""
        dlls = []
        rva, size = self.directory (1)
        if rva:
            entry = self.offsetOf (rva)
            while True:
                fields = struct.unpack_from ("<IIIII", self.data, entry)
                if not any (fields):
                    break
                dlls.append (self.cString (fields[3]))
                entry += 20
        rva, size = self.directory (13)
        if rva:
            entry = self.offsetOf (rva)
            while True:
                fields = struct.unpack_from ("<IIIIIIII", self.data, entry)
                if not any (fields):
                    break
                dlls.append (self.cString (fields[1]))
                entry += 32
        return dlls

    # --- resources ------------------------------------------------------------------------------
    def resourceEntries (self, directoryOffset, resourceBase):
        named, numbered = struct.unpack_from ("<HH", self.data, directoryOffset + 12)
        for i in range (named + numbered):
            ident, target = struct.unpack_from ("<II", self.data, directoryOffset + 16 + 8 * i)
            if ident & 0x80000000:
                nameOffset = resourceBase + (ident & 0x7FFFFFFF)
                length = self.u16 (nameOffset)
                ident = self.data[nameOffset + 2:nameOffset + 2 + 2 * length].decode ("utf-16-le")
            yield ident, bool (target & 0x80000000), resourceBase + (target & 0x7FFFFFFF)

    def versionResources (self):
        """Every RT_VERSION resource as (language id, raw bytes)."""
        rva, size = self.directory (2)
        if rva == 0:
            return []
        base = self.offsetOf (rva)
        found = []
        for ident, isDirectory, target in self.resourceEntries (base, base):
            if ident != self.rtVersion or not isDirectory:
                continue
            for _, nameIsDirectory, nameTarget in self.resourceEntries (target, base):
                if not nameIsDirectory:
                    continue
                for language, _, dataEntry in self.resourceEntries (nameTarget, base):
                    dataRva, dataSize = struct.unpack_from ("<II", self.data, dataEntry)
                    start = self.offsetOf (dataRva)
                    found.append ((language, self.data[start:start + dataSize]))
        return found


def _versionNode (blob, offset):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, isText, [children], end offset)."""
    length, valueLength, valueType = struct.unpack_from ("<HHH", blob, offset)
    if length < 6 or offset + length > len (blob):
        raise PEError ("version resource node at %d has a bad length %d" % (offset, length))
    end = offset + length
    keyStart = offset + 6
    keyEnd = keyStart
    while blob[keyEnd:keyEnd + 2] != b"\0\0":
        keyEnd += 2
    key = blob[keyStart:keyEnd].decode ("utf-16-le")
    position = (keyEnd + 2 + 3) & ~3
    valueBytes = valueLength * 2 if valueType == 1 else valueLength
    value = blob[position:position + valueBytes]
    position = (position + valueBytes + 3) & ~3
    children = []
    while position < end:
        child = _versionNode (blob, position)
        children.append (child)
        position = (child[4] + 3) & ~3
    return key, value, valueType == 1, children, end


def parseVersionInfo (blob):
    """Decodes a VS_VERSIONINFO block into a dict:
    fileVersion, productVersion (4-tuples), strings {table key: {name: text}},
    translations [(language, code page)]."""
    key, value, _, children, _ = _versionNode (blob, 0)
    if key != "VS_VERSION_INFO":
        raise PEError ("version resource root is %r" % key)
    if len (value) < 52 or struct.unpack_from ("<I", value, 0)[0] != 0xFEEF04BD:
        raise PEError ("version resource has no VS_FIXEDFILEINFO")
    fileMs, fileLs, productMs, productLs = struct.unpack_from ("<IIII", value, 8)
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    info = {
        "fileVersion": split (fileMs, fileLs),
        "productVersion": split (productMs, productLs),
        "strings": {},
        "translations": [],
    }
    for childKey, _, _, grandChildren, _ in children:
        if childKey == "StringFileInfo":
            for tableKey, _, _, entries, _ in grandChildren:
                table = info["strings"].setdefault (tableKey, {})
                for name, text, isText, _, _ in entries:
                    # The stored length counts one terminating null; any further null is part of
                    # the value and shows up in it.
                    if isText:
                        text = text.decode ("utf-16-le")
                        text = text[:-1] if text.endswith ("\0") else text
                    table[name] = text
        elif childKey == "VarFileInfo":
            for varKey, varValue, _, _, _ in grandChildren:
                if varKey == "Translation":
                    info["translations"] += [struct.unpack_from ("<HH", varValue, i)
                                             for i in range (0, len (varValue) - 3, 4)]
    return info
