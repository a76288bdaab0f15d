#!/usr/bin/env python3
# Writes the seed inputs of the state fuzzer into corpus/state: sound "VC2!" blocks and damaged
# ones (wrong magic, bad length fields, cut XML, foreign root tags, odd children and values).
# The seeds are committed; this is only needed to remake them. The regression-* inputs are
# findings of the fuzzer itself and are kept as they are.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "state")


def block(xml, length=None):
    text = xml.encode()
    return b"VC2!" + struct.pack("<i", len(text) if length is None else length) + text + b"\0"


params = [("clear_midi", "0.0"), ("n_notes", "4.0"), ("octave", "3.0"), ("staccato", "0.2000000029802322"),
          ("sync_time", "1.0"), ("velocity", "100.0")]


def xml(root="Nordwisp", ps=params, extra=""):
    body = "".join(f'<PARAM id="{i}" value="{v}"/>' if v is not None else f'<PARAM id="{i}"/>' for i, v in ps)
    return f'<?xml version="1.0" encoding="UTF-8"?> <{root}>{body}{extra}</{root}>'


seeds = {
    "valid-default": block(xml()),
    "valid-changed": block(xml(ps=[("clear_midi", "1.0"), ("n_notes", "10.0"), ("octave", "-1.0"),
                                   ("staccato", "0.33"), ("sync_time", "0.0"), ("velocity", "0.0")])),
    "root-capitalised": block(xml(root="NORDWISP")),
    "root-other": block(xml(root="Other")),
    "missing-octave": block(xml(ps=[p for p in params if p[0] != "octave"])),
    "velocity-without-value": block(xml(ps=[p if p[0] != "velocity" else ("velocity", None) for p in params])),
    "values-out-of-range": block(xml(ps=[("n_notes", "500.0"), ("velocity", "-7"), ("octave", "1e308"),
                                         ("staccato", "nan"), ("sync_time", "inf")])),
    "unknown-child": block(xml(extra='<PARAM id="nonsense" value="3"/><OTHER a="b"><PARAM id="octave" value="5"/></OTHER>')),
    "length-zero": block(xml(), length=0),
    "length-negative": block(xml(), length=-5),
    "length-beyond-data": block(xml(), length=100000),
    "eight-bytes": b"VC2!" + struct.pack("<i", 4),
    "truncated-xml": block(xml())[:60],
    "not-xml": block("this is not xml at all <<<"),
    "wrong-magic": b"VC3!" + block(xml())[4:],
    # Texts the framework's parser hung, overran or recursed without end on before it was patched,
    # and processing instructions that it steps over, which must still restore.
    "hazard-hex-reference-at-end": block(xml(extra='<PARAM id="octave" value="&#x4')[:-len("</Nordwisp>")]),
    "hazard-instruction-in-markup-entity": block(xml(extra="&<b><?x?>t</b>;")),
    "hazard-entity-expansion": block(xml().replace("<Nordwisp>", '<!DOCTYPE Nordwisp [<!ENTITY e "a;;&b">]><Nordwisp>&e;')),
    "hazard-deep-nesting": block(xml(extra="<x>" * 300 + "</x>" * 300)),
    "hazard-entity-recursion": block(xml().replace("<Nordwisp>", '<!DOCTYPE Nordwisp [<!ENTITY a "&b;"> <!ENTITY b "<x>&a;</x>">]><Nordwisp>&a;')),
    "entity-value": block(xml().replace("<Nordwisp>", '<!DOCTYPE Nordwisp [<!ENTITY v "5.0">]><Nordwisp>').replace('"100.0"', '"&v;"')),
    "instructions-parsed": block(xml(extra="<?x?><!-- <?y?> -->t<![CDATA[<?z?>]]>u<?w?>").replace(" <Nordwisp>", " <?v?> <Nordwisp>")),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
