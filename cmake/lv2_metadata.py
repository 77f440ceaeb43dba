#!/usr/bin/env python3
"""Corrects the LV2 metadata JUCE 7.0.5 writes into a built bundle's dsp.ttl, in place:

- on/off parameters are declared lv2:toggled with an atom:Float range, so hosts show them as
  continuous 0...1 controls; atom:Bool is the range hosts read as a switch;
- scale points of discrete parameters carry normalised values (0...1) under the parameter's
  plain range (Hit Shape: 0...2), so a host labels the wrong values; they are moved to the plain
  values, linearly, as the framework's choice, int and bool ranges are linear;
- without a company e-mail the maintainer gets an empty foaf:mbox <>, which resolves to the
  file's own path, and hosts show that path as the author's e-mail; it is left out;
- the key bus's ports are plain optional inputs named "Audio In 3/4": they become side-chain
  ports (lv2:isSideChain, what hosts such as Ardour read to offer a side-chain input) named
  "Key L/R", and their group a side chain of the main input. They lose lv2:connectionOptional:
  the framework's run() copies every input port's buffer, so a host that left one unconnected
  would have it read through a null pointer.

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


def fix_key_ports(text):
    group = re.search(r'plug:(\w+)\n\ta pg:InputGroup ;\n\tlv2:name "Key" ;', text)
    main = re.search(r"pg:mainInput plug:(\w+) ;", text)
    if not group or not main:
        return text
    group, main = group.group(1), main.group(1)
    if "pg:sideChainOf" not in text:
        text = text.replace("plug:%s\n\ta pg:InputGroup ;\n" % group,
                            "plug:%s\n\ta pg:InputGroup ;\n\tpg:sideChainOf plug:%s ;\n" % (group, main))

    def fix_port(m):
        port = m.group(0)
        if "pg:group plug:%s ;" % group not in port:
            return port
        side = "R" if "port-groups#right>" in port else "L"
        port = re.sub(r'lv2:name "[^"]*"', 'lv2:name "Key %s"' % side, port)
        return port.replace("lv2:portProperty lv2:connectionOptional ;", "lv2:portProperty lv2:isSideChain ;")

    # One port per bracketed entry of the plug-in's lv2:port list.
    return re.sub(r"\[\n\t\ta lv2:InputPort , lv2:AudioPort ;\n(?:\t\t[^\n]*\n)+?\t\]", fix_port, text)


MARK = "# Parameter ranges and scale points corrected by lv2_metadata.py\n"


def fix(text):
    if not text.startswith(MARK):  # already done: scale points must not be moved twice
        text = re.sub(r"\n[ \t]*foaf:mbox <> ;", "", text)
        # The generator writes one subject per paragraph.
        blocks = text.split("\n\n")
        text = MARK + "\n\n".join(fix_parameter(b) if re.search(r"\ba lv2:Parameter\b", b) else b for b in blocks)
    return fix_key_ports(text)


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
