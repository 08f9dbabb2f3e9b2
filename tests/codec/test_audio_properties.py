# The audio properties that `info` shows, against programs we did not write: mpg123 for the frame
# header and the gapless sample count, ffmpeg and mutagen for the ReplayGain lame wrote and mutagen
# for the preset, lame for its version and the options it was run with.
import json
import os
import sys
import re
import subprocess
import unittest

import mutagen.mp3

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import ScratchTestCase  # noqa: E402

HOST = os.environ["SONVALTRIX_HOST"]
FIXTURES = os.environ["SONVALTRIX_FIXTURES"]
MPEG_FIXTURES = sorted(f for f in os.listdir(FIXTURES) if f.endswith((".mp1", ".mp2", ".mp3")))
# The order the properties come in; "Channel Mapping" is not among the elements the host is told of.
ORDER = ["Audio Quality", "Encoder", "Encoder Settings", "Channel Mapping", "Channel Coupling", "Sample Count",
         "MPEG Version", "MPEG Technical", "ID Tag", "Contains", "Gapless"]
MODES = {"Stereo": "Stereo", "Joint-Stereo": "Joint-Stereo", "Dual-Channel": "Dual-Channel", "Single-Channel": "Mono"}
JOINT_EXTENSIONS = {1: "  (Intensity Stereo)", 2: "  (Mid Side)"}
VERSIONS = {"1.0": "1", "2.0": "2", "2.5": "2.5"}
EMPHASIS = {1: "   Emphasis: 50/15ms", 3: "   Emphasis: CCIT J.17"}
MAPPINGS = {1: "Center", 2: "Left, Right"}
# Files lame wrote with its LAME header, encoded here from a short sweep: the options and the
# settings text they must give (None: the options change header bits only).
LAME_RUNS = [
    (["-b", "320"], "Constant Bit Rate 320 kbps  (Insane)"),
    (["--abr", "192"], "Average Bit Rate 192 kbps"),
    (["-V0"], "Variable Bit Rate  -V 0  (Extreme)"),
    (["-V4"], "Variable Bit Rate  -V 4  (Medium)"),
    (["--preset", "standard"], "Variable Bit Rate  -V 2  (Standard)"),
    (["-b", "96", "-p", "-c", "-e", "5"], "Constant Bit Rate 96 kbps"),
    (["-o", "-e", "c", "-m", "s"], None),
    (["-m", "d"], None),
    (["-m", "f"], None),
    (["-m", "m", "-b", "64"], "Constant Bit Rate 64 kbps"),
]
# The committed LAME-tagged fixtures and the settings their script's options give. lame itself
# records its -V5 at 22.05 kHz as the -V 3 preset.
FIXTURE_SETTINGS = {"lame_cbr128.mp3": "Constant Bit Rate 128 kbps", "lame_vbr_v2.mp3": "Variable Bit Rate  -V 2  (Standard)",
                    "lame_mpeg25_8k_mono.mp3": "Constant Bit Rate 32 kbps", "example.mp3": "Constant Bit Rate 64 kbps",
                    "lame_mpeg2_22k_mono.mp3": "Variable Bit Rate  -V 3"}
LAME_TAGGED = set(FIXTURE_SETTINGS) | {"lame_freeformat_400.mp3"}


def run(*args):
    r = subprocess.run([HOST, *args], capture_output=True)
    if r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r.stdout


def info(path):
    doc = json.loads(run("info", "--json", path))
    return doc["audio_info"], dict(doc["tags"]), doc["properties"]


def mpg123_header(path):
    """The first frame's header as mpg123 prints it, and whether it found a Xing/Info/LAME header."""
    text = subprocess.run(["mpg123", "-t", "-n", "1", "-vv", path], capture_output=True, text=True).stderr
    m = re.search(r"MPEG (\S+), Layer: (I+), Freq: \d+, mode: (\S+), modext: (\d)", text)
    b = re.search(r"Channels: (\d), copyright: (\w+), original: (\w+), CRC: (\w+), emphasis: (\d)", text)
    return {"version": VERSIONS[m[1]], "layer": m[2], "mode": m[3], "modext": int(m[4]), "channels": int(b[1]),
            "copyright": b[2] == "Yes", "original": b[3] == "Yes", "crc": b[4] == "Yes", "emphasis": int(b[5]),
            "xing": "Xing/Lame/Info header detected" in text, "free": "(free format)" in text}


def mpg123_sample_frames(path, channels):
    pcm = subprocess.run(["mpg123", "-q", "-e", "f32", "-s", path], capture_output=True, check=True).stdout
    return len(pcm) // (4 * channels)


def track_gains(path):
    """The track gain (or None) that ffmpeg and mutagen read from the LAME header, from each of
    them that can read the file."""
    gains = []
    r = subprocess.run(["ffprobe", "-hide_banner", path], capture_output=True, text=True)
    if r.returncode == 0:
        m = re.search(r"replaygain: track gain - (-?[\d.]+)", r.stderr)
        gains.append(float(m[1]) if m else None)
    try:
        gains.append(mutagen.mp3.MP3(path).info.track_gain)
    except mutagen.mp3.HeaderNotFoundError:
        pass
    return gains


def mutagen_settings_start(path):
    """How our settings text begins for the LAME preset mutagen reads ("-b 128", "-V 2", "--preset 192")."""
    settings = mutagen.mp3.MP3(path).info.encoder_settings
    for option, text in (("-b ", "Constant Bit Rate %s kbps"), ("-V ", "Variable Bit Rate  -V %s"),
                         ("--preset ", "Average Bit Rate %s kbps")):
        if settings.startswith(option):
            return text % settings[len(option):]
    raise AssertionError(f"{path}: mutagen reads the settings {settings!r}")


def lame_version():
    first = subprocess.run(["lame", "--version"], capture_output=True, text=True, check=True).stdout.splitlines()[0]
    return re.search(r"version (\S+)", first)[1]


class AudioPropertiesTest(ScratchTestCase):

    def check_against_tools(self, path, name, lame_tagged):
        """What every file must show: the header as mpg123 reads it, the ReplayGain as ffmpeg
        and mutagen read it; for a file with a LAME header also mpg123's gapless length and lame's version."""
        audio, tags, pairs = info(path)
        names = [n for n, _ in pairs]
        self.assertEqual(names, [n for n in ORDER if n in names], name)
        props = dict(pairs)
        h = mpg123_header(path)
        self.assertEqual(props["MPEG Version"], f"MPEG {h['version']} Layer {h['layer']}", name)
        coupling = MODES[h["mode"]] + (JOINT_EXTENSIONS.get(h["modext"], "") if h["mode"] == "Joint-Stereo" else "")
        self.assertEqual(props["Channel Coupling"], coupling, name)
        self.assertEqual(props["Channel Mapping"], MAPPINGS[h["channels"]], name)
        bits = ", ".join(n for n, on in (("CRC", h["crc"]), ("Copyright", h["copyright"]), ("Original", h["original"]))
                         if on) or "(none)"
        technical = props["MPEG Technical"]
        self.assertIn("   Bits: " + bits + EMPHASIS.get(h["emphasis"], ""), technical, name)
        self.assertEqual(technical.endswith("   Free-Format"), h["free"], name)
        self.assertEqual(props["Encoder Settings"].endswith("  (Free-Format)"), h["free"], name)
        if h["xing"]:
            self.assertEqual(props["Gapless"], "Yes", name)
        for gain in track_gains(path):
            self.assertEqual(tags.get("replaygain_track_gain"), None if gain is None else "%+.2f dB" % gain, name)
        self.assertNotIn("replaygain_album_gain", tags, name)  # lame writes no album gain
        if lame_tagged:
            self.assertTrue(technical.startswith("Header: Lame [delay: "), name)
            self.assertEqual(props["Encoder"], "LAME " + lame_version(), name)
            self.assertEqual(props["Gapless"], "Yes", name)
            self.assertEqual(int(props["Sample Count"]), mpg123_sample_frames(path, h["channels"]), name)
        return audio, props

    def test_fixtures(self):
        for name in MPEG_FIXTURES:
            path = os.path.join(FIXTURES, name)
            props = self.check_against_tools(path, name, name in LAME_TAGGED)[1]
            if name in FIXTURE_SETTINGS:
                self.assertEqual(props["Encoder Settings"], FIXTURE_SETTINGS[name], name)
                self.assertTrue(props["Encoder Settings"].startswith(mutagen_settings_start(path)), name)
        # A stream without any encoder header is not gapless.
        self.assertEqual(info(os.path.join(FIXTURES, "lame_notag.mp3"))[2][-1], ["Gapless", "No"])

    def test_lame_options(self):
        wav = self.scratch("sweep.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.3", "sine",
                        "100-8000", "sine", "300-6000", "vol", "0.5"], check=True)
        for options, settings in LAME_RUNS:
            mp3 = self.scratch("out.mp3")
            subprocess.run(["lame", "--quiet", *options, wav, mp3], check=True)
            audio, props = self.check_against_tools(mp3, " ".join(options), True)
            # 0.3 s of what lame was given (at low bitrates it resamples).
            self.assertEqual(int(props["Sample Count"]), audio["sample_rate"] * 3 // 10, options)
            self.assertTrue(props["Encoder Settings"].startswith(mutagen_settings_start(mp3)), options)
            if settings:
                self.assertEqual(props["Encoder Settings"], settings, options)

    def test_layer2_at_the_top_of_its_table_is_not_free_format(self):
        wav, mp2 = self.scratch("sweep.wav"), self.scratch("out.mp2")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.3", "sine",
                        "100-8000", "vol", "0.5"], check=True)
        subprocess.run(["twolame", "--quiet", "-b", "384", wav, mp2], check=True)
        audio, props = self.check_against_tools(mp2, "twolame -b 384", False)
        self.assertGreater(audio["bitrate"], 320000)
        self.assertEqual(props["Encoder Settings"], f"Constant Bit Rate {audio['bitrate'] // 1000} kbps")

    def test_sample_count_in_the_users_number_format(self):
        run("config", "set", "Control Panel\\International", "sThousand", ".")
        props = dict(info(os.path.join(FIXTURES, "lame_cbr128.mp3"))[2])
        self.assertEqual(props["Sample Count"], "88.200")


if __name__ == "__main__":
    unittest.main()
