#!/usr/bin/env python3
"""Writes the factory presets (NN-name.vpreset beside this script) from the table below.

Each preset is the state the built plug-in itself reports after its values are set with
velmor-render's --set (so every value goes through the plug-in's own parsing and ranges),
written as the same XML a user's saved preset holds, plus a description in each language.

    resources/presets/make-presets.py [--render build/tools/velmor-render] [--plugin .../Velmor.vst3]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# name, English description, Spanish description, settings (parameter ID = value in its unit).
# Lead Vocal and Acoustic Guitar trim the output by 1.5 dB: level-matched, their lifts and drive put
# the demo's true peaks 1.7 and 1.3 dB over the ceiling, which the Safety limiter would otherwise
# hold down on every phrase; with the trim it touches Lead Vocal's loudest peaks only (0.15 dB).
PRESETS = [
    ("Lead Vocal",
     "Clean low end, less mud, presence and air; steady 3:1 compression with auto release.",
     "Graves limpios, menos barro, presencia y aire; compresión estable 3:1 con liberación automática.",
     "hpf=90 lmf_gain=-2.5 lmf_freq=300 lmf_q=1 hmf_gain=2 hmf_freq=3200 hmf_q=1 hf_gain=3 hf_freq=10000 "
     "comp_on=on comp_channel=on comp_ratio=3 comp_thresh=-24 comp_auto=on comp_makeup=on comp_hpsc=80 "
     "console=on drive=6 level_match=on output=-1.5"),
    ("Podcast Voice",
     "Even, close speech: gentle expander for room noise, firm 4:1 levelling, clear mids.",
     "Voz hablada cercana y pareja: expansor suave contra el ruido de sala, nivelación firme 4:1, medios claros.",
     "hpf=80 lpf=12000 lmf_gain=-3 lmf_freq=350 hmf_gain=3 hmf_freq=2500 hmf_q=1 "
     "gate_on=on gate_thresh=-50 gate_range=10 gate_release=300 gate_hyst=6 "
     "comp_on=on comp_channel=on comp_ratio=4 comp_thresh=-28 comp_auto=on comp_makeup=on comp_hpsc=100 "
     "console=on drive=4 level_match=on"),
    ("De-Esser",
     "SC INT: the EQ only steers the compressor, which ducks the voice on S and T sounds.",
     "SC INT: la EQ solo guía al compresor, que baja la voz en las eses y tes.",
     "sc_int=on hpf=350 lmf_gain=-12 lmf_freq=800 hmf_gain=12 hmf_freq=6000 hmf_q=2 hf_gain=6 hf_freq=9000 "
     "comp_on=on comp_channel=on comp_ratio=8 comp_thresh=-28 comp_release=100"),
    ("Kick",
     "Tight gate, sharp attack, shorter tail; low thump up, boxiness down, beater click up.",
     "Puerta ajustada, ataque marcado y cola más corta; más golpe grave, menos caja, más clic del mazo.",
     "hpf=30 lf_gain=4 lf_freq=60 lmf_gain=-5 lmf_freq=350 lmf_q=1.5 hmf_gain=4 hmf_freq=3500 "
     "gate_on=on gate_thresh=-30 gate_range=20 gate_release=150 gate_fast=on "
     "tr_attack=40 tr_sustain=-20 tr_shape=Sharp "
     "comp_on=on comp_channel=on comp_ratio=4 comp_thresh=-18 comp_slow=on comp_release=100"),
    ("Snare",
     "Body at 200 Hz, less ring, crisp wires; a gate against spill and a livelier hit.",
     "Cuerpo a 200 Hz, menos resonancia, bordonero nítido; puerta contra la fuga y golpe más vivo.",
     "hpf=80 lmf_gain=3 lmf_freq=200 hmf_gain=-3 hmf_freq=900 hmf_q=2 hf_gain=4 hf_freq=8000 "
     "gate_on=on gate_thresh=-35 gate_range=15 gate_release=200 gate_fast=on "
     "tr_attack=30 tr_sustain=15 "
     "comp_on=on comp_channel=on comp_ratio=4 comp_thresh=-20 comp_release=100"),
    ("Drum Bus (Parallel)",
     "Hard, fast 8:1 compression blended at 40 % under the dry kit, with console drive.",
     "Compresión dura y rápida 8:1 mezclada al 40 % bajo la batería seca, con saturación de consola.",
     "lf_gain=2 lf_freq=60 hf_gain=2 hf_freq=10000 tr_attack=15 "
     "comp_on=on comp_channel=on comp_ratio=8 comp_thresh=-30 comp_release=100 comp_mix=40 comp_makeup=on "
     "console=on drive=14 level_match=on"),
    ("Bass DI",
     "Round, even DI bass: feedback compression, growl at 900 Hz, console drive, no hiss.",
     "Bajo por línea redondo y parejo: compresión de realimentación, gruñido a 900 Hz, consola, sin soplido.",
     "hpf=30 lpf=8000 lf_gain=3 lf_freq=80 lmf_gain=-3 lmf_freq=250 lmf_q=1 hmf_gain=3 hmf_freq=900 "
     "comp_on=on comp_channel=off comp_ratio=4 comp_thresh=-24 comp_release=300 comp_auto=on comp_makeup=on "
     "console=on drive=16 level_match=on"),
    ("Acoustic Guitar",
     "Less boom, more sparkle; light 2.5:1 compression that keeps the picking.",
     "Menos retumbe, más brillo; compresión ligera 2.5:1 que respeta la púa.",
     "hpf=80 lmf_gain=-3 lmf_freq=250 lmf_q=1.5 hmf_gain=2 hmf_freq=5000 hf_gain=3 hf_freq=12000 "
     "comp_on=on comp_channel=on comp_ratio=2.5 comp_thresh=-24 comp_auto=on comp_makeup=on comp_slow=on level_match=on output=-1.5"),
    ("Electric Guitar",
     "Trimmed lows and fizz, a little bite at 2 kHz, gentle feedback compression.",
     "Graves y zumbido recortados, algo de mordida a 2 kHz, compresión suave de realimentación.",
     "hpf=90 lpf=7000 lmf_gain=-2 lmf_freq=400 lmf_q=1 hmf_gain=2 hmf_freq=2000 hmf_q=1 "
     "comp_on=on comp_channel=off comp_ratio=2 comp_thresh=-18 comp_makeup=on "
     "console=on drive=10 level_match=on"),
    ("Piano",
     "Open and even: a touch less mud, a little air, slow-attack 2:1 at matched loudness.",
     "Abierto y parejo: algo menos de barro, un poco de aire, 2:1 de ataque lento a igual sonoridad.",
     "hpf=35 lmf_gain=-2 lmf_freq=300 lmf_q=0.8 hf_gain=2 hf_freq=10000 "
     "comp_on=on comp_channel=on comp_ratio=2 comp_thresh=-26 comp_slow=on comp_auto=on "
     "level_match=on"),
    ("Mix-Bus Glue",
     "Console-style feedback 2:1, slow attack, auto release, no pumping from the lows.",
     "2:1 de realimentación como en consola, ataque lento, liberación automática, sin bombeo por los graves.",
     "comp_on=on comp_channel=off comp_ratio=2 comp_thresh=-18 comp_slow=on comp_auto=on comp_hpsc=80 "
     "console=on drive=6 level_match=on"),
    ("Warmth",
     "Console saturation and a gentle tilt toward the lows, at the same loudness as the input.",
     "Saturación de consola y una leve inclinación hacia los graves, a la misma sonoridad que la entrada.",
     "lf_gain=1.5 lf_freq=100 hf_gain=-1 hf_freq=12000 console=on drive=18 level_match=on"),
    ("Duck Under Kick",
     "For the Key input: ducks this track (a bass, a pad) on every kick sent to the key; without a key, firm 8:1.",
     "Para la entrada Key: baja esta pista (un bajo, un pad) en cada bombo enviado a la key; sin key, 8:1 firme.",
     "comp_on=on comp_key=External comp_channel=on comp_ratio=8 comp_thresh=-30 comp_release=150 comp_hpsc=30"),
]

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """The framework's MemoryBlock base64: '<size>.' then 6-bit groups, least significant first."""
    size, _, chars = text.strip().partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def xml_from_binary(data):
    """The framework's binary XML: magic 'VC2!', a little-endian length, then the text."""
    assert data[:4] == b"VC2!", "not a binary XML block"
    length = int.from_bytes(data[4:8], "little")
    return data[8:8 + length].rstrip(b"\0").decode("utf-8")


def plugin_state(render, plugin, settings):
    """The STATE tree the VST3 reports after the settings are applied."""
    with tempfile.TemporaryDirectory(prefix="velmor-presets-") as tmp:
        path = os.path.join(tmp, "state")
        args = [render, "--plugin", plugin, "--list-params", "--state-out", path]
        for s in settings.split():
            args += ["--set", s]
        subprocess.run(args, check=True, capture_output=True, env=dict(os.environ, HOME=tmp))
        with open(path, "rb") as f:
            outer = ET.fromstring(xml_from_binary(f.read()))
    inner = juce_base64_decode(outer.find("IComponent").text)
    return ET.fromstring(xml_from_binary(inner))


def preset_xml(state, name, description_en, description_es):
    """The text a user's saved preset has: the framework's layout, CRLF line ends."""
    attributes = dict(state.attrib)
    attributes.pop("scopeTab", None)
    attributes.update(presetName=name, stateVersion="1", descriptionEn=description_en,
                      descriptionEs=description_es)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "",
             "<STATE " + " ".join(f"{k}={quoteattr(v)}" for k, v in attributes.items()) + ">"]
    for param in state.findall("PARAM"):
        lines.append(f'  <PARAM id={quoteattr(param.get("id"))} value={quoteattr(param.get("value"))}/>')
    lines.append("</STATE>")
    return "\r\n".join(lines) + "\r\n"


def file_name(index, name):
    return f"{index + 1:02d}-" + re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-") + ".vpreset"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "tools", "velmor-render"))
    parser.add_argument("--plugin", default=os.path.join(ROOT, "build", "plugin", "Velmor_artefacts", "Release",
                                                         "VST3", "Velmor.vst3"))
    args = parser.parse_args()

    for old in os.listdir(HERE):
        if old.endswith(".vpreset"):
            os.remove(os.path.join(HERE, old))
    for index, (name, en, es, settings) in enumerate(PRESETS):
        path = os.path.join(HERE, file_name(index, name))
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(preset_xml(plugin_state(args.render, args.plugin, settings), name, en, es))
        print("wrote", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
