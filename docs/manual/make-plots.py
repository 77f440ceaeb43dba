#!/usr/bin/env python3
"""Regenerates every picture of the user manual that is measured from the built plug-in.

Each plot renders test signals through the built VST3 with velmor-render and measures what
comes out with numpy; nothing here computes what the plug-in "should" do. The signal-flow
diagram is drawn from signal-flow.dot with Graphviz.

    docs/manual/make-plots.py [--render build/tools/velmor-render] [--plugin path/Velmor.vst3]
                              [--out docs/manual] [--only NAME ...]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "host"))
from true_peak import FACTOR, oversampled  # noqa: E402  the tests' 16x long-filter meter
RATE = 48000

INK, MUTED, GRID = "#2b2721", "#8a8273", "#e3ded2"
COLOURS = ["#5c7a4f", "#b0803a", "#a4553a", "#5b7590", "#8a6aa8", "#3f3a33"]

plt.rcParams.update({
    "figure.dpi": 100, "savefig.dpi": 100, "font.size": 9, "axes.edgecolor": MUTED,
    "axes.labelcolor": INK, "xtick.color": INK, "ytick.color": INK, "axes.grid": True,
    "grid.color": GRID, "axes.prop_cycle": matplotlib.cycler(color=COLOURS), "legend.frameon": False,
})


class Renderer:
    """Renders float arrays (samples x 2) through the plug-in in a private HOME."""

    def __init__(self, render, plugin):
        self.render_tool, self.plugin = render, plugin
        self.tmp = tempfile.mkdtemp(prefix="velmor-plots-")

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __call__(self, signal, *settings, key=None):
        src, dst = os.path.join(self.tmp, "in.wav"), os.path.join(self.tmp, "out.wav")
        wavfile.write(src, RATE, np.asarray(signal, dtype=np.float32))
        args = [self.render_tool, "--plugin", self.plugin, "--quiet", "--trim-latency", "--overwrite"]
        if key is not None:
            key_path = os.path.join(self.tmp, "key.wav")
            wavfile.write(key_path, RATE, np.asarray(key, dtype=np.float32))
            args += ["--key", key_path]
        for s in settings:
            args += ["--set", s]
        out = subprocess.run(args + [src, dst], capture_output=True, text=True, timeout=300,
                             env=dict(os.environ, HOME=self.tmp))
        if out.returncode != 0:
            raise RuntimeError("velmor-render failed: " + out.stderr.strip())
        return wavfile.read(dst)[1].astype(np.float64)


def db(x, floor=1e-12):
    return 20 * np.log10(np.maximum(np.abs(x), floor))


def stereo(x):
    return np.stack([x, x], axis=1)


def tone(freq, seconds, amp=1.0, phase=0.0):
    t = np.arange(int(seconds * RATE)) / RATE
    return amp * np.sin(2 * np.pi * freq * t + phase)


def windowed(values, size):
    """Per-window reduction helper: reshapes to whole windows of size samples."""
    n = len(values) // size * size
    return values[:n].reshape(-1, size)


def log_axis(ax, lo=20, hi=20000):
    ax.set_xscale("log")
    ax.set_xlim(lo, hi)
    ticks = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
    ax.set_xticks([t for t in ticks if lo <= t <= hi])
    ax.set_xticklabels([f"{t // 1000}k" if t >= 1000 else str(t) for t in ticks if lo <= t <= hi])
    ax.set_xlabel("frequency (Hz)")


def annotate(ax, xlabel, ylabel, title, legend_loc, **legend):
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    ax.legend(loc=legend_loc, **legend)


def save(fig, out, name):
    path = os.path.join(out, name)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    print("wrote", path)


# --- measurements -------------------------------------------------------------------------

IMPULSE_AT = RATE // 10


def response(render, *settings):
    """Magnitude response in dB from an impulse rendered through the linear part of the chain."""
    x = np.zeros(RATE)
    x[IMPULSE_AT] = 0.25
    y = render(stereo(x), "guard=off", *settings)[:, 0]
    spectrum = np.fft.rfft(y[IMPULSE_AT:]) / 0.25
    freqs = np.fft.rfftfreq(len(y) - IMPULSE_AT, 1 / RATE)
    return freqs, db(spectrum)


def plot_eq(render, out):
    fig, (a, b) = plt.subplots(1, 2, figsize=(9, 3.6), sharey=True)
    shelves = [
        ("LF shelf +6 dB at 100 Hz", ["lf_gain=6", "lf_freq=100"]),
        ("LF bell -6 dB at 200 Hz", ["lf_gain=-6", "lf_freq=200", "lf_bell=on"]),
        ("HF shelf +8 dB at 8 kHz", ["hf_gain=8", "hf_freq=8000"]),
        ("HF bell -8 dB at 12 kHz", ["hf_gain=-8", "hf_freq=12000", "hf_bell=on"]),
    ]
    for label, s in shelves:
        f, m = response(render, *s)
        a.plot(f[1:], m[1:], label=label)
    a.set_title("LF and HF bands: shelf or bell")
    bells = [
        ("LMF +3 dB, Q 1.5", ["lmf_gain=3"]),
        ("LMF +9 dB, Q 1.5", ["lmf_gain=9"]),
        ("LMF +15 dB, Q 1.5", ["lmf_gain=15"]),
        ("HMF -12 dB at 3 kHz, Q 3", ["hmf_gain=-12", "hmf_q=3"]),
        ("HMF -12 dB at 3 kHz, Q 0.5", ["hmf_gain=-12", "hmf_q=0.5"]),
    ]
    for label, s in bells:
        f, m = response(render, *s)
        b.plot(f[1:], m[1:], label=label)
    b.set_title("LMF and HMF bells: proportional Q")
    for ax in (a, b):
        log_axis(ax)
        ax.set_ylim(-18, 18)
        ax.legend(loc="lower left", fontsize=7.5)
    a.set_ylabel("gain (dB)")
    save(fig, out, "eq-responses.png")


def plot_filters(render, out):
    fig, ax = plt.subplots(figsize=(9, 3.4))
    for hz in (20, 80, 200, 350):
        f, m = response(render, f"hpf={hz}")
        ax.plot(f[1:], m[1:], color=COLOURS[0], alpha=0.5 + hz / 700, label=f"HPF {hz} Hz (18 dB/oct)")
    for hz in (12000, 6000, 3000):
        f, m = response(render, f"lpf={hz}")
        ax.plot(f[1:], m[1:], color=COLOURS[2], alpha=0.5 + 1500 / hz, label=f"LPF {hz / 1000:g} kHz (12 dB/oct)")
    log_axis(ax, 10, 24000)
    ax.set_ylim(-48, 6)
    ax.set_ylabel("gain (dB)")
    ax.set_title("High-pass and low-pass filters")
    ax.legend(loc="lower center", ncol=4, fontsize=7.5)
    save(fig, out, "filter-slopes.png")


STEP_DB = np.arange(-50, 1, 2)
STEP_SECONDS = 0.4


def plot_comp_static(render, out):
    """Stepped 1 kHz tone, one level per step; the settled output level of each step."""
    steps = [tone(1000, STEP_SECONDS, 10 ** (lv / 20)) for lv in STEP_DB]
    x = np.concatenate(steps)
    n = int(STEP_SECONDS * RATE)
    tail = int(0.1 * RATE)
    rms = lambda y: np.sqrt(2 * np.mean(y ** 2))  # peak level of a sine
    fig, ax = plt.subplots(figsize=(5.2, 4.4))
    ax.plot(STEP_DB, STEP_DB, color=MUTED, linestyle=":", label="1:1")
    for ratio in ("2", "4", "10", "100"):
        y = render(stereo(x), "comp_on=on", "comp_channel=on", "comp_thresh=-30", f"comp_ratio={ratio}",
                   "guard=off")[:, 0]
        levels = [db(rms(y[i * n + n - tail:(i + 1) * n])) for i in range(len(STEP_DB))]
        ax.plot(STEP_DB, levels, marker="o", markersize=2.5, label="∞:1" if ratio == "100" else f"{ratio}:1")
    ax.axvline(-30, color=MUTED, linewidth=0.8)
    annotate(ax, "input level (dBFS, sine peak)", "output level (dBFS)", "Compressor static curves, threshold -30 dB",
             "upper left")
    save(fig, out, "comp-static.png")


def plot_comp_time(render, out):
    """A tone that jumps 20 dB up and back down: the gain the compressor applies over time."""
    x = np.concatenate([tone(1000, 0.5, 10 ** (-30 / 20)), tone(1000, 1.0, 10 ** (-10 / 20)),
                        tone(1000, 1.5, 10 ** (-30 / 20))])
    win = RATE // 1000  # one 1 kHz period
    env = lambda y: np.sqrt(2 * np.mean(windowed(y, win) ** 2, axis=1))
    t = np.arange(len(x) // win) * win / RATE
    fig, ax = plt.subplots(figsize=(9, 3.4))
    for label, s in [("feed-forward", ["comp_channel=on"]), ("feedback", ["comp_channel=off"]),
                     ("feed-forward, slow attack", ["comp_channel=on", "comp_slow=on"]),
                     ("feedback, auto release", ["comp_channel=off", "comp_auto=on"])]:
        y = render(stereo(x), "comp_on=on", "comp_thresh=-30", "comp_ratio=4", "comp_release=300", "guard=off",
                   *s)[:, 0]
        ax.plot(t, db(env(y)) - db(env(x)), label=label)
    annotate(ax, "time (s); the input steps from -30 to -10 dBFS at 0.5 s and back at 1.5 s", "gain (dB)",
             "Compressor gain over time: ratio 4:1, threshold -30 dB, release 300 ms", "lower right")
    save(fig, out, "comp-gain-time.png")


def kick_pattern(seconds, bpm=120, amp=0.9):
    """A kick on every beat: a sine sweeping down from about 130 Hz under a fast decay."""
    n = int(seconds * RATE)
    x = np.zeros(n)
    t = np.arange(int(0.25 * RATE)) / RATE
    hit = amp * np.sin(2 * np.pi * (45 * t + 2.0 * (1 - np.exp(-t * 40)))) * np.exp(-t * 18)
    for start in range(int(0.25 * RATE), n, int(60 / bpm * RATE)):
        m = min(len(hit), n - start)
        x[start:start + m] += hit[:m]
    return x


def bass_line(seconds, amp=0.3):
    """Held bass notes (A1, D2, E2, A1), each a second long with soft edges."""
    notes = [55.0, 73.42, 82.41, 55.0]
    parts = []
    for i in range(int(np.ceil(seconds))):
        note = tone(notes[i % len(notes)], 1.0, amp)
        edge = int(0.01 * RATE)
        note[:edge] *= np.linspace(0, 1, edge)
        note[-edge:] *= np.linspace(1, 0, edge)
        parts.append(note)
    return np.concatenate(parts)[:int(seconds * RATE)]


def plot_key_ducking(render, out):
    """A bass line under a kick on the key input: what the keyed compressor takes from the bass."""
    from scipy.signal import hilbert
    seconds = 3.0
    kick, bass = kick_pattern(seconds), bass_line(seconds)
    envelope = lambda y: np.abs(hilbert(y))
    t = np.arange(len(bass)) / RATE
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 4.6), sharex=True, gridspec_kw={"height_ratios": [1, 1.4]})
    top.plot(t, db(envelope(kick)), color=COLOURS[3], label="kick on the key")
    top.plot(t, db(envelope(bass)), color=COLOURS[1], label="bass line in")
    annotate(top, "", "level (dBFS)", "Ducking: the bass under a kick on the Key input", "lower left",
             bbox_to_anchor=(0.03, 0.0), framealpha=0.9, frameon=True, edgecolor=GRID)
    top.set_ylim(-40, 3)
    settle = int(0.05 * RATE)  # the Hilbert envelope's edges
    for label, extra in [("ratio 8:1, release 150 ms", ["comp_release=150"]),
                         ("ratio 8:1, release 400 ms", ["comp_release=400"])]:
        y = render(stereo(bass), "comp_on=on", "comp_key=External", "comp_channel=on", "comp_thresh=-30",
                   "comp_ratio=8", "guard=off", *extra, key=stereo(kick))[:, 0]
        gain = db(envelope(y)) - db(envelope(bass))
        gain[db(envelope(bass)) < -20] = np.nan  # the bass's own fades between notes
        bottom.plot(t[settle:-settle], gain[settle:-settle], label=label)
        print(f"key-ducking, {label}: deepest {np.nanmin(gain[settle:-settle]):.1f} dB")
    annotate(bottom, "time (s); threshold -30 dB, feed-forward, the key unfiltered", "gain on the bass (dB)",
             "", "lower center", ncol=2)
    bottom.set_ylim(-19, 1.5)
    save(fig, out, "key-ducking.png")


def drum_hits():
    """Two snare-like hits: a pitched body and a noise burst, both decaying."""
    rng = np.random.default_rng(7)
    hit_len = int(0.5 * RATE)
    t = np.arange(hit_len) / RATE
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t * 18)
    snare = rng.standard_normal(hit_len) * np.exp(-t * 11) * 0.5
    attack = np.minimum(1.0, t / 0.0005)
    hit = 0.3 * attack * (body + snare)
    return np.concatenate([np.zeros(RATE // 10), hit, hit])


def plot_transient(render, out):
    x = drum_hits()
    start = RATE // 10 + int(0.5 * RATE)  # the second hit: the detector has heard one already
    win = RATE // 1000
    fig, (a, b) = plt.subplots(1, 2, figsize=(9, 3.4), sharey=True)
    for ax, param, title, ms in ((a, "tr_attack", "Attack", 60), (b, "tr_sustain", "Sustain", 350)):
        length = int(ms / 1000 * RATE)
        env = lambda y: db(np.max(np.abs(windowed(y[start:start + length], win)), axis=1))
        t = np.arange(length // win) * win / RATE * 1000
        ax.plot(t, env(x), color=INK, linewidth=1.4, label="dry")
        for value in (100, 50, -50, -100):
            y = render(stereo(x), f"{param}={value}", "guard=off")[:, 0]
            ax.plot(t, env(y), label=f"{title} {value:+d} %", linewidth=0.9)
        ax.set_xlabel("time from the hit (ms)")
        ax.set_title(f"Transient shaper: {title}")
        ax.legend(loc="upper right", fontsize=7.5)
        ax.set_ylim(-60, 6)
    a.set_ylabel("peak level per 1 ms (dBFS)")
    save(fig, out, "transient-shaper.png")


def plot_saturation(render, out):
    x = tone(1000, 1.0, 0.5)
    fig, ax = plt.subplots(figsize=(9, 3.4))
    harmonics = np.arange(1, 12)
    width = 0.26
    for k, drive in enumerate((6, 18, 36)):
        y = render(stereo(x), "console=on", f"drive={drive}")[:, 0]
        seg = y[-RATE // 2:]
        spectrum = np.abs(np.fft.rfft(seg * np.blackman(len(seg))))
        bins = [spectrum[int(round(1000 * h * len(seg) / RATE)) - 2:int(round(1000 * h * len(seg) / RATE)) + 3].max()
                for h in harmonics]
        rel = db(np.array(bins) / bins[0])
        ax.bar(harmonics + (k - 1) * width, rel + 120, width, bottom=-120, label=f"Drive +{drive} dB")
    ax.set_xticks(harmonics)
    ax.set_xticklabels([f"{h} kHz" for h in harmonics])
    ax.set_ylim(-120, 5)
    annotate(ax, "harmonic of a 1 kHz tone at -6 dBFS", "level re. the fundamental (dB)",
             "Console saturation: odd harmonics only, rising with Drive", "upper right")
    save(fig, out, "saturation-harmonics.png")


def torture_signal():
    """Material whose true peak lies well above its sample peak, then plain overs."""
    quarter = tone(RATE / 4, 0.4, 1.0, np.pi / 4)
    quarter /= np.max(np.abs(quarter))  # every sample at 0 dBFS, the true peak 3 dB above
    clipped = np.clip(tone(997, 0.4, 4.0), -1, 1)  # a hard-clipped square rings between samples
    rng = np.random.default_rng(5)
    hot = rng.standard_normal(int(0.4 * RATE))
    hot = np.clip(hot / np.max(np.abs(hot)) * 3.0, -1, 1)
    gap = np.zeros(int(0.1 * RATE))
    return np.concatenate([gap, quarter, gap, clipped * 1.4, gap, hot * 2.0, gap])


def plot_limiter(render, out):
    x = torture_signal()
    y = render(stereo(x))[:, 0]
    win = int(0.005 * RATE)
    tp_in = np.max(windowed(np.abs(oversampled(x)), FACTOR * win), axis=1)
    tp_out = np.max(windowed(np.abs(oversampled(y)), FACTOR * win), axis=1)
    sp_in = np.max(np.abs(windowed(x, win)), axis=1)
    t = np.arange(len(tp_in)) * win / RATE
    fig, ax = plt.subplots(figsize=(9, 3.4))
    ax.plot(t, db(sp_in[:len(t)]), color=MUTED, linewidth=0.8, label="input, sample peak")
    ax.plot(t, db(tp_in), color=COLOURS[2], label="input, true peak (16x, long filter)")
    ax.plot(t, db(tp_out), color=COLOURS[0], label="output with Safety on, true peak")
    ax.axhline(0, color=INK, linewidth=0.8, linestyle="--")
    ax.set_ylim(-12, 10)
    annotate(ax, "time (s): fs/4 tone at 45°, a clipped 997 Hz square +3 dB over, clipped noise +6 dB over",
             "peak per 5 ms (dB)",
             f"Safety limiter on a true-peak torture signal (output true peak max {db(tp_out.max()):.2f} dBTP)",
             "lower right", fontsize=7.5)
    save(fig, out, "limiter-torture.png")


def draw_signal_flow(out):
    dot = shutil.which("dot")
    if dot is None:
        raise RuntimeError("Graphviz's dot is missing (Debian package graphviz)")
    path = os.path.join(out, "signal-flow.png")
    subprocess.run([dot, "-Tpng", "-Gdpi=90", os.path.join(HERE, "signal-flow.dot"), "-o", path], check=True)
    print("wrote", path)


PLOTS = {
    "signal-flow": lambda render, out: draw_signal_flow(out),
    "eq-responses": plot_eq,
    "filter-slopes": plot_filters,
    "comp-static": plot_comp_static,
    "comp-gain-time": plot_comp_time,
    "transient-shaper": plot_transient,
    "saturation-harmonics": plot_saturation,
    "limiter-torture": plot_limiter,
    "key-ducking": plot_key_ducking,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "tools", "velmor-render"))
    parser.add_argument("--plugin", default=os.path.join(ROOT, "build", "plugin", "Velmor_artefacts", "Release",
                                                         "VST3", "Velmor.vst3"))
    parser.add_argument("--out", default=HERE)
    parser.add_argument("--only", nargs="*", choices=sorted(PLOTS), help="draw only these")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    render = Renderer(args.render, args.plugin)
    try:
        for name in args.only or PLOTS:
            PLOTS[name](render, args.out)
    finally:
        render.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
