"""The renderer's file reading and writing through the built binary: damaged headers, every
format in and out, and broadcast metadata carried into the output."""

import json
import os
import struct
import subprocess
import unittest

import numpy as np

from render_tests import RendererCase, decode, encode, run, test_signal, write_wav

RATE = 48000


def chunk(ident, data):
    return ident + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt16(channels=2):
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, RATE, RATE * 2 * channels, 2 * channels, 16))


def chunks_of(path):
    """A RIFF WAV's top-level chunks, by id, as stored."""
    with open(path, "rb") as f:
        data = f.read()
    found, at = {}, 12
    while at + 8 <= len(data):
        ident, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        found.setdefault(ident, []).append(data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return found


def bext(time_reference, history=b"A=PCM,F=48000,W=16,M=stereo\r\n"):
    return (b"take 7".ljust(256, b"\0") + b"Velmor tests".ljust(32, b"\0") + b"ref-0042".ljust(32, b"\0")
            + b"2026-12-13" + b"11-30-00" + struct.pack("<Q", time_reference) + struct.pack("<H", 2)
            + b"\0" * 64 + b"\0" * 10 + b"\0" * 180 + history)


def pcm16(seconds=1.0, seed=3):
    """A stereo 16-bit test signal, as the integers a WAV holds and as their bytes."""
    ints = np.round(test_signal(RATE, seconds, amplitude=0.5, seed=seed) * 32767).astype("<i2")
    return ints, ints.tobytes()


def damaged_header_files(folder, scratch):
    """Writes the damaged-header cases into folder (scratch: a file name for the AIFF they are cut
    from). Each holds one second of audio (the last: a frame less, its last frame cut short).
    Returns the samples of that second and {name: (frames read, or None where refused, and the
    warning or error)}."""
    ints, audio = pcm16()
    good = riff(fmt16(), chunk(b"data", audio))
    at = good.index(b"data") + 4

    def with_size(size, data=good):
        return data[:at] + struct.pack("<I", size) + data[at + 4:]

    encode(scratch, ints / 32768.0, RATE, "pcm_s16be")
    with open(scratch, "rb") as f:
        aiff_bytes = f.read()
    ssnd = aiff_bytes.index(b"SSND")
    list_past_end = riff(fmt16(), b"LIST" + struct.pack("<I", 10 ** 7) + b"INFOISFT", chunk(b"data", audio))
    odd_unpadded = riff(fmt16(), b"junk" + struct.pack("<I", 3) + b"abc", chunk(b"data", audio))
    cases = {
        # name: file bytes, frames expected (None: refused), warning or error
        "size-zero.wav": (with_size(0), RATE, "header says 0 s, file holds 1.00 s; reading what it holds"),
        "size-ffffffff.wav": (with_size(0xFFFFFFFF), RATE,
                              "header gives no size (0xFFFFFFFF), file holds 1.00 s; reading what it holds"),
        "size-past-end.wav": (with_size(3 * len(audio)), RATE,
                              "header says 3.00 s, file holds 1.00 s; reading what it holds"),
        "half-frame.wav": (with_size(0)[:-1], RATE - 1,
                           "header says 0 s, file holds 1.00 s; reading what it holds"),
        "list-past-end.wav": (list_past_end, None, "No 'data' chunk marker"),
        "odd-unpadded.wav": (odd_unpadded, None, "No 'data' chunk marker"),
        "ssnd-cut.aiff": (aiff_bytes[:ssnd + 16], None, "no audio in"),
        "notes.wav": (b"just some text, not audio", None, "unsupported format"),
    }
    os.makedirs(folder, exist_ok=True)
    for name, (data, _, _) in cases.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return ints, {name: (frames, message) for name, (_, frames, message) in cases.items()}


class FileTests(RendererCase):
    def test_damaged_headers_are_repaired_or_refused(self):
        # A data size of 0, 0xFFFFFFFF or more than is there is read as far as the file holds
        # whole frames, with one warning; a file in which no audio can be found is an error that
        # writes nothing. One batch over all of them: the failures stop nothing.
        ints, cases = damaged_header_files(self.path("in"), self.path("source.aiff"))

        out = self.render("--json", "--no-dither", "-o", "out/", *[self.path("in/" + n) for n in sorted(cases)])
        self.assertEqual(out.returncode, 1, out.stderr)
        reports = {os.path.basename(r["input"]): r for r in map(json.loads, out.stdout.splitlines())}
        self.assertEqual(sorted(reports), sorted(cases))
        warnings = [l for l in out.stderr.splitlines() if ": warning: " in l]
        for name, (frames, message) in cases.items():
            with self.subTest(name=name):
                report = reports[name]
                target = self.path("out/" + name.split(".")[0] + "-velmor.wav")
                if frames is None:
                    self.assertFalse(report["ok"])
                    self.assertIn(message, report["error"])
                    self.assertFalse(os.path.exists(target))
                    continue
                self.assertTrue(report["ok"], report)
                self.assertEqual(report["warnings"], [message])
                self.assertIn("velmor-render: warning: %s: %s" % (self.path("in/" + name), message), warnings)
                # What the file holds, sample for sample (the plug-in is transparent at defaults).
                self.assertEqual(report["output_seconds"], round(frames / RATE, 4))
                _, _, _, data = decode(target)
                np.testing.assert_array_equal(np.round(data * 32768).astype(int), ints[:frames])
        self.assertEqual(len(warnings), 4, out.stderr)
        self.assertIn("4 of 8 files failed", out.stderr)

        # A single damaged file: the warning once, on stderr, and the detailed report on stdout.
        out = self.render("--no-dither", self.path("in/size-zero.wav"), self.path("single.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr.strip(), "velmor-render: warning: %s: %s"
                         % (self.path("in/size-zero.wav"), cases["size-zero.wav"][1]))
        self.assertIn("(16-bit WAV, not dithered, 1.00 s)", out.stdout)

    def test_every_format_reads_and_writes(self):
        # Each format read (files made by ffmpeg) and written (read back by ffmpeg and sox): the
        # lossless ones sample for sample, the lossy ones as long as the input and close to it.
        src = test_signal(RATE, 0.75, amplitude=0.4, seed=5)
        lossless = [("w64", "pcm_s24le", "pcm_s24le"), ("rf64", "pcm_s24le", "pcm_s24le"),
                    ("caf", "pcm_s24be", None), ("aiff", "pcm_s24be", "pcm_s24be")]
        lossy = [("ogg", "libvorbis", "vorbis"), ("opus", "libopus", "opus"), ("mp3", "libmp3lame", "mp3")]
        exact = np.round(src * 2 ** 23) / 2 ** 23
        for ext, codec, out_codec in lossless:
            with self.subTest(read=ext):
                name = self.path("in." + ext)
                extra = ["-rf64", "always"] if ext == "rf64" else []
                data = np.asarray(exact, dtype="<f8")
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "f64le", "-ar", str(RATE), "-ac", "2", "-i", "-",
                                "-acodec", codec, *extra, "-f", "wav" if ext == "rf64" else ext, name],
                               input=data.tobytes(), timeout=120, check=True)
                out = self.render("--no-dither", "--overwrite", name, self.path("read-%s.wav" % ext))
                self.assertEqual(out.returncode, 0, out.stderr)
                got_codec, bits, _, got = decode(self.path("read-%s.wav" % ext))
                self.assertEqual((got_codec, bits), ("pcm_s24le", 24))
                np.testing.assert_array_equal(got, exact)
            if out_codec is None:
                continue
            with self.subTest(write=ext):
                target = self.path("written." + ext)
                out = self.render("--no-dither", "--format", ext, "--bits", "24", self.path("read-%s.wav" % ext), target)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("24-bit %s, not dithered" % {"w64": "Wave64", "rf64": "RF64", "aiff": "AIFF"}[ext],
                              out.stdout)
                got_codec, bits, _, got = decode(target)
                self.assertEqual((got_codec, bits), (out_codec, 24))
                np.testing.assert_array_equal(got, exact)
                sox = run(["sox", "--i", "-s", target])
                self.assertEqual(sox.stdout.strip(), str(len(src)), sox.stderr)
                with open(target, "rb") as f:
                    magic = f.read(4)
                self.assertEqual(magic, {"w64": b"riff", "rf64": b"RF64", "aiff": b"FORM"}[ext])

        # Lossy: libsndfile decodes to the encoder's exact length (ffmpeg's Vorbis decoder gives
        # 96 frames more) and to ffmpeg's samples (Opus: ffmpeg's own decoder, not libopus). A
        # tone comes back from each encoder at its length and place, close to what went in.
        tone = np.repeat(0.3 * np.sin(2 * np.pi * 440 * np.arange(len(src)) / RATE)[:, None], 2, axis=1)
        write_wav(self.path("tone.wav"), tone, RATE)
        tone = tone.astype(np.float32).astype(np.float64)
        for ext, codec, out_codec in lossy:
            with self.subTest(read=ext):
                name = self.path("in." + ext)
                encode(name, src, RATE, codec)
                _, _, _, decoded = decode(name)
                out = self.render("--overwrite", name, self.path("read-%s.wav" % ext))
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("32-bit float WAV", out.stdout)
                _, _, _, got = decode(self.path("read-%s.wav" % ext))
                self.assertEqual(len(got), len(src))
                self.assertLess(np.max(np.abs(got - decoded[:len(got)])), 1e-3 if ext == "opus" else 1e-5)
            with self.subTest(write=ext):
                target = self.path("written." + ext)
                out = self.render("--format", ext, "--quality", "8", self.path("tone.wav"), target)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("%s, quality 8" % {"ogg": "Ogg Vorbis", "opus": "Opus", "mp3": "MP3"}[ext], out.stdout)
                got_codec, _, rate, got = decode(target)
                self.assertEqual((got_codec, rate), (out_codec, RATE))
                # Its length by sox where sox reads it (ffmpeg cuts 128 frames short of the Vorbis
                # granule position), else by ffmpeg.
                length = int(run(["sox", "--i", "-s", target]).stdout) if ext == "ogg" else len(got)
                self.assertEqual(length, len(tone))
                n = min(len(got), len(tone))
                self.assertLess(np.sqrt(np.mean((got[:n] - tone[:n]) ** 2) / np.mean(tone ** 2)), 0.05)

        # Wrong combinations are refused before anything is written.
        for args, message in ((["--format", "ogg", "--bits", "16"], "--bits does not apply to Ogg Vorbis"),
                              (["--format", "aiff", "--quality", "3"], "--quality applies to ogg, opus and mp3"),
                              (["--format", "opus", "--quality", "11"], "--quality expects a whole number"),
                              (["--format", "mp4"], "--format expects wav|flac|aiff|w64|rf64|ogg|opus|mp3")):
            with self.subTest(args=args):
                out = self.render(*args, self.path("tone.wav"), self.path("refused.out"))
                self.assertEqual(out.returncode, 1)
                self.assertIn(message, out.stderr)
                self.assertFalse(os.path.exists(self.path("refused.out")))

    def test_broadcast_metadata_is_carried_into_wav(self):
        # A BWF stem's bext (its time reference), iXML, cue points and marker labels go into a WAV
        # output unchanged (libsndfile pads a chunk to a multiple of four bytes, with zeros); the
        # report names what a FLAC cannot carry.
        ints, audio = pcm16(0.5)
        ixml = b'<?xml version="1.0"?><BWFXML><PROJECT>Velmor</PROJECT><TAKE>7</TAKE></BWFXML>'
        cue = struct.pack("<I", 2) + b"".join(struct.pack("<II4sIII", i + 1, pos, b"data", 0, 0, pos)
                                              for i, pos in enumerate((1000, 12000)))
        labels = b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"verse\0") + chunk(b"labl", struct.pack("<I", 2) + b"chorus\0")
        stored = {b"bext": bext(158760000), b"iXML": ixml, b"cue ": cue, b"LIST": labels}
        with open(self.path("stem.wav"), "wb") as f:
            f.write(riff(fmt16(), chunk(b"bext", stored[b"bext"]), chunk(b"iXML", ixml), chunk(b"data", audio),
                         chunk(b"cue ", cue), chunk(b"LIST", labels)))

        for name in ("out.wav", "out.rf64"):
            with self.subTest(output=name):
                out = self.render("--json", "--no-dither", self.path("stem.wav"), self.path(name))
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertEqual(json.loads(out.stdout)["warnings"], [])
                found = chunks_of(self.path(name))
                for ident, data in stored.items():
                    self.assertEqual(len(found[ident]), 1, ident)
                    self.assertEqual(found[ident][0].rstrip(b"\0"), data.rstrip(b"\0"), ident)
                    self.assertLess(len(found[ident][0]) - len(data), 4, ident)
                _, _, _, data = decode(self.path(name))
                np.testing.assert_array_equal(np.round(data * 32768).astype(int), ints)
        probe = run(["ffprobe", "-v", "error", "-show_entries", "format_tags=time_reference,encoded_by",
                     "-of", "json", self.path("out.wav")])
        tags = json.loads(probe.stdout)["format"]["tags"]
        self.assertEqual((tags["time_reference"], tags["encoded_by"]), ("158760000", "Velmor tests"))

        out = self.render("--json", self.path("stem.wav"), self.path("out.flac"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout)["warnings"],
                         ["bext (time reference 158760000), iXML, cue, marker labels not carried into FLAC"])
        # Kept latency moves the audio, not the markers: said so.
        out = self.render("--json", "--keep-latency", self.path("stem.wav"), self.path("late.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout)["warnings"],
                         ["the markers and time reference are the input's: the output is late by the latency"])


if __name__ == "__main__":
    unittest.main()
