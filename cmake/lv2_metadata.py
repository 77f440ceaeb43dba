#!/usr/bin/env python3
"""Corrects the LV2 metadata JUCE 7.0.5 writes into a built bundle's dsp.ttl, in place:

- on/off parameters are declared lv2:toggled with an atom:Float range, so hosts show them as
  continuous 0...1 controls; atom:Bool is the range hosts read as a switch;
- scale points of discrete parameters carry normalised values (0...1) under the parameter's
  plain range (Hit Shape: 0...2), so a host labels the wrong values; they are moved to the plain
  values, linearly, as the framework's choice, int and bool ranges are linear;
- without a company e-mail the maintainer gets an empty foaf:mbox <>, which resolves to the
  file's own path, and hosts show that path as the author's e-mail; it is left out.

    lv2_metadata.py Velmor.lv2
"""

import os
import re
import sys


def plain(text):
    value = float(text)
    return str(int(value)) if value.is_integer() else repr(value)


def fix_parameter(block):
    if "lv2:toggled" in block:
        block = block.replace("rdfs:range atom:Float", "rdfs:range atom:Bool")
    if "lv2:scalePoint" in block:
        low = float(re.search(r"lv2:minimum\s+(\S+)", block).group(1))
        high = float(re.search(r"lv2:maximum\s+([^\s;]+)", block).group(1))
        block = re.sub(r"(rdf:value\s+)([^\s;]+)",
                       lambda m: m.group(1) + plain(str(low + float(m.group(2)) * (high - low))), block)
    return block


MARK = "# Parameter ranges and scale points corrected by lv2_metadata.py\n"


def fix(text):
    if text.startswith(MARK):  # already done: scale points must not be moved twice
        return text
    text = re.sub(r"\n[ \t]*foaf:mbox <> ;", "", text)
    # The generator writes one subject per paragraph.
    blocks = text.split("\n\n")
    return MARK + "\n\n".join(fix_parameter(b) if re.search(r"\ba lv2:Parameter\b", b) else b for b in blocks)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: lv2_metadata.py BUNDLE.lv2")
    path = os.path.join(sys.argv[1], "dsp.ttl")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    fixed = fix(text)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)


if __name__ == "__main__":
    main()
