#!/usr/bin/env python3
"""Checks the built Nordwisp.lv2 with Debian's LV2 tools, as a host's scan would see it.

    check_bundle.py validate BUNDLE   lv2_validate on the bundle's Turtle files: no error, no warning
    check_bundle.py ports BUNDLE URI  lv2info's ports and class (by URI), and the parameters, event types and
                                      project of the plug-in's description (read with sordi), against
                                      the tables below
    check_bundle.py presets BUNDLE PRESETS URI TABLE README
                                      the factory presets' bundle PRESETS beside the plug-in's: lv2_validate
                                      on both, lv2info lists every preset of the preset table TABLE
                                      (processor/NordwispPresets.h) by name, each preset's Turtle (read
                                      with sordi) names the plug-in, the preset's name and description
                                      and a state and six port values that are the table's, and the README
                                      gives each preset's name and description
"""

import os
import re
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
PG = "http://lv2plug.in/ns/ext/port-groups#"
DOAP = "http://usefulinc.com/ns/doap#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"

# Where Debian's LV2 vocabularies are (lv2-dev): lilv names a plug-in's class with their labels.
SYSTEM_LV2 = Path("/usr/lib/lv2")
# A bundle that labels each of the core vocabulary's plug-in classes with the class's URI.
CLASS_URIS = Path(__file__).resolve().parent / "class-uris.lv2"

# index: symbol, name, types, designation, (minimum, maximum, default) or None
PORTS = {
    0: ("audio_in_1", "Audio In 1", {LV2 + "AudioPort", LV2 + "InputPort"}, PG + "left", None),
    1: ("audio_in_2", "Audio In 2", {LV2 + "AudioPort", LV2 + "InputPort"}, PG + "right", None),
    2: ("audio_out_1", "Audio Out 1", {LV2 + "AudioPort", LV2 + "OutputPort"}, PG + "left", None),
    3: ("audio_out_2", "Audio Out 2", {LV2 + "AudioPort", LV2 + "OutputPort"}, PG + "right", None),
    4: ("in", "In", {ATOM + "AtomPort", LV2 + "InputPort"}, LV2 + "control", None),
    5: ("out", "Out", {ATOM + "AtomPort", LV2 + "OutputPort"}, LV2 + "control", None),
    6: ("latency", "Latency", {LV2 + "ControlPort", LV2 + "OutputPort"}, LV2 + "latency", None),
    7: ("freeWheeling", "Free Wheeling", {LV2 + "ControlPort", LV2 + "InputPort"}, LV2 + "freeWheeling", (0.0, 1.0, 0.0)),
    8: ("enabled", "Enabled", {LV2 + "ControlPort", LV2 + "InputPort"}, LV2 + "enabled", (0.0, 1.0, 1.0)),
}

# The six parameters are control input ports after those above, in the host's order: ID (the port's
# symbol), name, minimum, maximum, default in the parameter's own units, port properties (the
# switches are toggled, so that hosts show toggles; the integer ones integer)
PARAMETERS = [
    ("n_notes", "Density", 1.0, 10.0, 4.0, {LV2 + "integer"}),
    ("clear_midi", "Discard Notes", 0.0, 1.0, 0.0, {LV2 + "toggled"}),
    ("sync_time", "Synch Time", 0.0, 1.0, 1.0, {LV2 + "toggled"}),
    ("staccato", "Staccato", 0.0, 1.0, 0.2, set()),
    ("velocity", "Velocity", 0.0, 127.0, 100.0, {LV2 + "integer"}),
    ("octave", "Octave", -1.0, 6.0, 3.0, {LV2 + "integer"}),
]

for offset, (parameter_id, label, minimum, maximum, default, _) in enumerate(PARAMETERS):
    PORTS[len(PORTS)] = (parameter_id, label, {LV2 + "ControlPort", LV2 + "InputPort"}, None,
                         (minimum, maximum, default))

# The event types each atom port carries
SUPPORTS = {
    "in": {"http://lv2plug.in/ns/ext/midi#MidiEvent", "http://lv2plug.in/ns/ext/patch#Message",
           "http://lv2plug.in/ns/ext/time#Position"},
    "out": {"http://lv2plug.in/ns/ext/midi#MidiEvent", "http://lv2plug.in/ns/ext/patch#Message"},
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(command, env=None, cwd=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd)
    return result.returncode, result.stdout + result.stderr


def validate(bundle):
    files = sorted(str(p) for p in Path(bundle).glob("*.ttl"))
    check({Path(f).name for f in files} == {"manifest.ttl", "dsp.ttl", "ui.ttl"}, f"Turtle files: {files}")
    # lv2_validate hands its arguments on unquoted, so a path with a space would be split and its
    # parts skipped: it is given the bare file names from inside the bundle.
    names = [Path(f).name for f in files]
    code, output = run(["lv2_validate"] + names, cwd=bundle)
    print(output)
    check(code == 0, f"lv2_validate exited with {code}")
    skipped = re.findall(r"^Skipping file (.*)$", output, re.M)
    check(not set(skipped) & set(names), f"lv2_validate skipped {sorted(set(skipped) & set(names))}")
    check(not re.search(r"^(error|warning):", output, re.M), "lv2_validate reported errors or warnings")


def parse_lv2info(text):
    ports, current, key = {}, None, None
    for line in text.splitlines():
        match = re.match(r"^\tPort (\d+):$", line)
        if match:
            current = ports.setdefault(int(match.group(1)), {})
            continue
        if current is None:
            continue
        match = re.match(r"^\t\t(\w[\w ]*?):\s+(.*)$", line)
        if match:
            key = match.group(1)
            current.setdefault(key, []).append(match.group(2).strip())
        elif line.startswith("\t\t ") and key is not None:
            current[key].append(line.strip())
    return ports


def parse_ntriples(text):
    triples = []
    pattern = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')
    for line in text.splitlines():
        match = pattern.match(line)
        if match:
            subject, predicate, obj = match.groups()
            triples.append((subject.strip("<>"), predicate, obj))
    return triples


def literal(obj):
    match = re.match(r'^"(.*)"(?:\^\^<[^>]+>)?$', obj)
    return match.group(1) if match else obj.strip("<>")


def ports(bundle, uri):
    env = dict(os.environ, LV2_PATH=str(Path(bundle).resolve().parent))
    code, output = run(["lv2info", uri], env)
    print(output)
    check(code == 0, f"lv2info exited with {code}")
    check(uri + ":preset" not in output, "lv2info lists presets")
    check("Author Homepage" not in output and "Author Email" not in output, "lv2info lists a homepage or e-mail")

    found = parse_lv2info(output)
    check(sorted(found) == sorted(PORTS), f"ports {sorted(found)}")

    for index, (symbol, name, types, designation, control) in PORTS.items():
        port = found.get(index, {})
        check(port.get("Symbol") == [symbol], f"port {index} symbol {port.get('Symbol')}")
        check(port.get("Name") == [name], f"port {index} name {port.get('Name')}")
        check(set(port.get("Type", [])) == types, f"port {index} types {port.get('Type')}")
        check(port.get("Designation") == ([designation] if designation else None),
              f"port {index} designation {port.get('Designation')}")
        if control is not None:
            actual = tuple(float(port.get(k, ["nan"])[0]) for k in ("Minimum", "Maximum", "Default"))
            check(actual == control, f"port {index} range and default {actual}")

    code, output = run(["sordi", str(Path(bundle) / "dsp.ttl")])
    check(code == 0, f"sordi exited with {code}")
    triples = parse_ntriples(output)
    prefix = uri + ":"

    def value(subject, predicate):
        values = [literal(o) for s, p, o in triples if s == subject and p == predicate]
        return values[0] if len(values) == 1 else None

    # The parameters are ports only: no parameter statements, no patch properties (a host would
    # list each twice).
    check(not any(o == f"<{LV2}Parameter>" for s, p, o in triples if p == RDF_TYPE), "parameter statements")
    check(not any(p.startswith("http://lv2plug.in/ns/ext/patch#") for s, p, o in triples if s == uri),
          "patch properties")

    port_nodes = {literal(o): s for s, p, o in triples if p == LV2 + "symbol"}
    for parameter_id, _, _, _, _, properties in PARAMETERS:
        node = port_nodes.get(parameter_id)
        actual = {o.strip("<>") for s, p, o in triples if s == node and p == LV2 + "portProperty"}
        check(actual == properties, f"port {parameter_id} properties {sorted(actual)}")
        labels = sorted((float(value(o, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value")),
                         value(o, "http://www.w3.org/2000/01/rdf-schema#label"))
                        for s, p, o in triples if s == node and p == LV2 + "scalePoint")
        # None: the port properties say what a host needs (and JUCE's LV2 host leaks scale points).
        check(labels == [], f"port {parameter_id} scale points {labels}")

    # A MIDI plug-in, and only that: lilv takes the plug-in's class from its types. The DOAP data
    # (maintainer, release) belongs to the project the plug-in names.
    check({o for s, p, o in triples if s == uri and p == RDF_TYPE} == {f"<{LV2}MIDIPlugin>"},
          "the plug-in's types in dsp.ttl")
    projects = [o.strip("<>") for s, p, o in triples if s == uri and p == LV2 + "project"]
    check(len(projects) == 1, f"projects {projects}")
    project = projects[0] if projects else None
    check((project, RDF_TYPE, f"<{DOAP}Project>") in triples, "the project is no doap:Project")
    check(value(project, DOAP + "name") == "Nordwisp", "the project's name")
    releases = [o for s, p, o in triples if s == project and p == DOAP + "release"]
    check(len(releases) == 1 and value(releases[0], DOAP + "revision") == "1.0.0", "the project's release")
    check(not any(s == uri and p in (DOAP + "maintainer", DOAP + "release") for s, p, o in triples),
          "the plug-in carries its project's maintainer or release")

    for symbol, expected in SUPPORTS.items():
        node = port_nodes.get(symbol)
        actual = {o.strip("<>") for s, p, o in triples if s == node and p == ATOM + "supports"}
        check(actual == expected, f"port {symbol} supports {sorted(actual)}")


def plugin_class(bundle, uri):
    """lv2info as a host reads the bundle: the bundle itself (not an installed copy of the same
    plug-in) and its author, with the system's LV2 vocabularies; then its class, by URI: beside
    CLASS_URIS alone, which labels each core class with its URI, which lilv then shows."""
    check((SYSTEM_LV2 / "core.lv2").is_dir(), f"no LV2 core vocabulary in {SYSTEM_LV2}")
    # The bundle's folder first: of two bundles with the same URI lilv keeps the first.
    env = dict(os.environ, LV2_PATH=f"{Path(bundle).resolve().parent}:{SYSTEM_LV2}")
    code, output = run(["lv2info", uri], env)
    print(output)
    check(code == 0, f"lv2info exited with {code}")
    # lilv prints the bundle as a file URI, a space in the path as %20.
    check(re.search(r"^\tBundle:\s+" + re.escape(Path(bundle).resolve().as_uri()) + "/$", output, re.M),
          "lv2info read another bundle")
    check(re.search(r"^\tAuthor:\s+Brelmor$", output, re.M), "lv2info shows no author")

    # Which label a class gets depends on which bundles the machine holds and in which order lilv
    # reads them, so the class is checked where its label is its URI and nothing else labels it.
    env = dict(os.environ, LV2_PATH=f"{Path(bundle).resolve().parent}:{CLASS_URIS.parent}")
    code, output = run(["lv2info", uri], env)
    check(code == 0, f"lv2info exited with {code}")
    shown = re.search(r"^\tClass:\s+(.*)$", output, re.M)
    check(shown and shown.group(1) == LV2 + "MIDIPlugin", f"lv2info shows the class {shown.group(1) if shown else None}, not lv2:MIDIPlugin")

# JUCE's own Base64 form of a memory block, in which the LV2 client keeps its state: the byte count,
# a dot, then 6 bits a character from this alphabet, least significant bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    count, _, digits = text.partition(".")
    value = 0
    for i, c in enumerate(digits):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return (value & ((1 << (8 * int(count))) - 1)).to_bytes(int(count), "little")


def state_values(block):
    """The parameter values of the plug-in's state block: "VC2!", the XML's length, the XML."""
    check(block[:4] == b"VC2!", f"the state block starts with {block[:4]!r}")
    length = int.from_bytes(block[4:8], "little")
    check(length == len(block) - 9 and block[-1:] == b"\0", f"the state block's length field is {length} of {len(block)} bytes")
    text = block[8:8 + length].decode("utf-8")
    check(re.match(r'^<\?xml version="1.0" encoding="UTF-8"\?> <Nordwisp>(<PARAM id="\w+" value="[-0-9.]+"/>){6}</Nordwisp>$', text),
          f"the state's XML is {text}")
    return {k: float(v) for k, v in re.findall(r'<PARAM id="(\w+)" value="([-0-9.e]+)"/>', text)}


def preset_table(header):
    """The rows of the preset table: name, description, the six values in the parameters' order."""
    rows = re.findall(r'\{\s*"([^"]+)",\s*"([^"]+)",\s*\{([^}]*)\}\s*\}', Path(header).read_text())
    return [(name, description, [float(v) for v in values.split(",")]) for name, description, values in rows]


def presets(bundle, presets_bundle, uri, header, readme):
    table = preset_table(header)
    check(len(table) >= 1, f"no presets in {header}")

    files = sorted(str(p) for p in Path(presets_bundle).glob("*.ttl"))
    code, output = run(["lv2_validate"] + files + sorted(str(p) for p in Path(bundle).glob("*.ttl")))
    print(output)
    check(code == 0, f"lv2_validate exited with {code}")
    check(not re.search(r"^(error|warning):", output, re.M), "lv2_validate reported errors or warnings")

    folders = {str(Path(b).resolve().parent) for b in (bundle, presets_bundle)}
    code, output = run(["lv2info", uri], dict(os.environ, LV2_PATH=":".join(sorted(folders))))
    check(code == 0, f"lv2info exited with {code}")
    listed = re.search(r"^\tPresets: *\n((?:\t +\S.*\n)*)", output + "\n", re.M)
    names = sorted(line.strip() for line in listed.group(1).splitlines()) if listed else []
    check(names == sorted(row[0] for row in table), f"lv2info lists the presets {names}")

    readme_text = Path(readme).read_text()
    ids = [row[0] for row in PARAMETERS]
    for name, description, values in table:
        slug = name.lower().replace(" ", "-")
        path = Path(presets_bundle) / (slug + ".ttl")
        check(path.is_file(), f"no {path.name} for the preset {name}")
        if not path.is_file():
            continue
        code, output = run(["sordi", str(path)])
        check(code == 0, f"sordi {path.name} exited with {code}")
        subject = f"{uri}:preset:{slug}"
        triples = [(p, o) for s, p, o in parse_ntriples(output) if s == subject]

        def objects(predicate):
            return [literal(o) for p, o in triples if p == predicate]

        check(objects("http://www.w3.org/1999/02/22-rdf-syntax-ns#type") == ["http://lv2plug.in/ns/ext/presets#Preset"], f"{name}: type")
        check(objects(LV2 + "appliesTo") == [uri], f"{name}: applies to {objects(LV2 + 'appliesTo')}")
        check(objects("http://www.w3.org/2000/01/rdf-schema#label") == [name], f"{name}: label {objects('http://www.w3.org/2000/01/rdf-schema#label')}")
        check(objects("http://www.w3.org/2000/01/rdf-schema#comment") == [description], f"{name}: comment")
        # The values of the parameters' control ports, which a host puts into its controls
        all_triples = parse_ntriples(output)
        port_values = {}
        for port in objects(LV2 + "port"):
            symbols = [literal(o) for s, p, o in all_triples if s == port and p == LV2 + "symbol"]
            values_ = [literal(o) for s, p, o in all_triples if s == port and p == "http://lv2plug.in/ns/ext/presets#value"]
            check(len(symbols) == 1 and len(values_) == 1, f"{name}: port {port} has {symbols} and {values_}")
            if symbols and values_:
                port_values[symbols[0]] = float(values_[0])
        check(port_values == dict(zip(ids, values)), f"{name}: port values {port_values}, the table says {values}")
        states = [o for s, p, o in all_triples if p == f"{uri}:StateString"]
        check(len(states) == 1, f"{name}: {len(states)} states")
        if states:
            values_found = state_values(juce_base64_decode(literal(states[0])))
            for parameter, expected in zip(ids, values):
                found = values_found.get(parameter)
                check(found is not None and abs(found - expected) < 1e-6, f"{name}: {parameter} is {found}, the table says {expected}")
        check(re.search(r"^\| " + re.escape(name) + r" \|(.*\|)? " + re.escape(description) + r" \|$", readme_text, re.M),
              f"the README gives no row for the preset {name} with its description")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("validate", "ports", "presets"):
        print(__doc__)
        return 2
    if sys.argv[1] == "validate":
        validate(sys.argv[2])
    elif sys.argv[1] == "presets":
        presets(*sys.argv[2:7])
    else:
        ports(sys.argv[2], sys.argv[3])
        plugin_class(sys.argv[2], sys.argv[3])
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
