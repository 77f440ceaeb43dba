"""The LV2 metadata of a bundle as a host reads it: Turtle parsed by serdi into triples."""

import os
import re
import subprocess

LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
PSET = "http://lv2plug.in/ns/ext/presets#"
PG = "http://lv2plug.in/ns/ext/port-groups#"

_TERM = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@\S+)?)'
_TRIPLE = re.compile(r"^%s %s %s \.$" % (_TERM, _TERM, _TERM))


def value(term):
    """A node as a string: an IRI or blank node as written, a literal's text or number."""
    if term.startswith("<"):
        return term[1:-1]
    if term.startswith('"'):
        text = re.match(r'"((?:[^"\\]|\\.)*)"', term).group(1)
        if "^^<http://www.w3.org/2001/XMLSchema#" in term and re.search(r"#(decimal|double|float|integer|int)>", term):
            return float(text)
        return text
    return term


def triples(path):
    out = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", path], capture_output=True,
                         text=True, check=True, timeout=60).stdout
    result = []
    for line in out.splitlines():
        m = _TRIPLE.match(line.strip())
        if m:
            result.append(tuple(value(t) for t in m.groups()))
    return result


class Bundle:
    """The parameters (patch properties) and presets a bundle declares."""

    def __init__(self, bundle):
        graph = triples(os.path.join(bundle, "dsp.ttl")) + triples(os.path.join(bundle, "manifest.ttl"))
        self.by_subject = {}
        for s, p, o in graph:
            self.by_subject.setdefault(s, {}).setdefault(p, []).append(o)

    def one(self, subject, predicate):
        values = self.by_subject.get(subject, {}).get(predicate, [])
        return values[0] if len(values) == 1 else None

    def subjects_of_type(self, kind):
        return [s for s, props in self.by_subject.items() if kind in props.get(RDF + "type", [])]

    def parameters(self):
        """symbol (the IRI's last part) -> dict(label, range, minimum, maximum, toggled, points)"""
        result = {}
        for s in self.subjects_of_type(LV2 + "Parameter"):
            props = self.by_subject[s]
            points = {self.one(p, RDF + "value"): self.one(p, RDFS + "label") for p in props.get(LV2 + "scalePoint", [])}
            result[re.split(r"[#/:]", s)[-1]] = dict(
                label=self.one(s, RDFS + "label"), range=self.one(s, RDFS + "range"),
                minimum=self.one(s, LV2 + "minimum"), maximum=self.one(s, LV2 + "maximum"),
                toggled=LV2 + "toggled" in props.get(LV2 + "portProperty", []), points=points)
        return result

    def audio_inputs(self):
        """symbol -> dict(name, properties, group) of each audio input port, in index order."""
        ports = [p for s, props in self.by_subject.items() for p in props.get(LV2 + "port", [])]
        inputs = [p for p in ports
                  if {LV2 + "InputPort", LV2 + "AudioPort"} <= set(self.by_subject[p].get(RDF + "type", []))]
        inputs.sort(key=lambda p: self.one(p, LV2 + "index"))
        return {self.one(p, LV2 + "symbol"): dict(
            name=self.one(p, LV2 + "name"), properties=set(self.by_subject[p].get(LV2 + "portProperty", [])),
            group=self.one(p, PG + "group")) for p in inputs}

    def preset_labels(self):
        return [self.one(s, RDFS + "label") for s in self.subjects_of_type(PSET + "Preset")]
