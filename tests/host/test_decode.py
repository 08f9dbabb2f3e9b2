# The host's decode and info commands against programs we did not write: mpg123 for the PCM,
# ffmpeg for frame counts and for reading back the WAVE files.
import json
import os
import random
import subprocess
import sys
import unittest
import wave

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import ScratchTestCase  # noqa: E402

HOST = os.environ["SONVALTRIX_HOST"]
FIXTURES = os.environ["SONVALTRIX_FIXTURES"]
CODEC = "Software\\Brennowick\\Sonvaltrix\\CodecOptions"
MPEG_FIXTURES = sorted(f for f in os.listdir(FIXTURES) if f.endswith((".mp1", ".mp2", ".mp3")))
# Sample frames of the encoders' input, for the files whose LAME header carries the gapless trims.
LAME_TAGGED = {"lame_cbr128.mp3": 88200, "lame_vbr_v2.mp3": 88200, "lame_mpeg2_22k_mono.mp3": 44100,
               "lame_mpeg25_8k_mono.mp3": 16000, "lame_freeformat_400.mp3": 44100, "example.mp3": 44100}


def fixture(name):
    return os.path.join(FIXTURES, name)


def run(*args, check=True):
    # A bound, so that an input that blocks fails the test instead of hanging it.
    r = subprocess.run([HOST, *args], capture_output=True, timeout=120)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def mpg123(encoding, path):
    return subprocess.run(["mpg123", "-q", "-e", encoding, "-s", path], capture_output=True, check=True).stdout


def set_option(name, value):
    run("config", "set", CODEC, name, f"dword:{value}")


def read_log(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-16-le")


def contains(haystack, needle, tolerance=1e-5):
    """Whether needle (float samples) appears whole in haystack, each sample within the tolerance
    (libmpg123 may enter its synthesis state differently after a resynchronisation)."""
    for i in numpy.nonzero(numpy.abs(haystack - needle[0]) <= tolerance)[0]:
        if i + len(needle) <= len(haystack) and numpy.abs(haystack[i:i + len(needle)] - needle).max() <= tolerance:
            return True
    return False


class DecodeTest(ScratchTestCase):

    def test_float_output_is_mpg123s_in_file_and_feed_mode(self):
        for name in MPEG_FIXTURES:
            expected = mpg123("f32", fixture(name))
            self.assertEqual(run("decode", "--float", fixture(name), "-").stdout, expected, name)
            for chunk in ("4096", "333"):
                fed = run("decode", "--feed", "--chunk", chunk, "--float", fixture(name), "-").stdout
                self.assertEqual(fed, expected, f"{name} fed in {chunk}-byte pieces")

    def test_integer_outputs_against_mpg123(self):
        for name in MPEG_FIXTURES:
            set_option("Mp3DecodeTo", 3)  # 32 bit IEEE Float, chosen in the store
            self.assertEqual(run("decode", fixture(name), "-").stdout, mpg123("f32", fixture(name)), name)
            set_option("Mp3DecodeTo", 5)  # 24 bit (dithered)
            self.assertEqual(run("decode", fixture(name), "-").stdout, mpg123("s24", fixture(name)), name)
            set_option("Mp3DecodeTo", 2)  # 32 bit
            s32 = mpg123("s32", fixture(name))
            self.assertEqual(run("decode", fixture(name), "-").stdout, s32, name)
            set_option("Mp3DecodeTo", 4)  # 16 bit (dithered): the 32-bit value without its low 16 bits
            truncated = (numpy.frombuffer(s32, "<i4") >> 16).astype("<i2").tobytes()
            self.assertEqual(run("decode", fixture(name), "-").stdout, truncated, name)
            set_option("Mp3DecodeTo", 0)  # 16 bit: libmpg123 rounds its own 16-bit synthesis
            ours = numpy.frombuffer(run("decode", fixture(name), "-").stdout, "<i2").astype(int)
            theirs = numpy.frombuffer(mpg123("s16", fixture(name)), "<i2").astype(int)
            self.assertEqual(len(ours), len(theirs), name)
            self.assertLessEqual(int(numpy.abs(ours - theirs).max()), 1, name)

    def test_lame_tagged_files_give_the_encoders_input_length(self):
        for name, frames in LAME_TAGGED.items():
            info = json.loads(run("info", "--json", fixture(name)).stdout)["audio_info"]
            pcm = run("decode", "--float", fixture(name), "-").stdout
            ours = len(pcm) // (4 * info["channels"])
            self.assertEqual(ours, frames, name)
            wav = self.scratch("lame.wav")
            subprocess.run(["lame", "--quiet", "--decode", fixture(name), wav], check=True)
            with wave.open(wav) as w:
                self.assertEqual(ours, w.getnframes(), name)
            # ffmpeg reads no free-format stream.
            if "freeformat" not in name:
                ffmpeg = subprocess.run(["ffmpeg", "-v", "error", "-i", fixture(name), "-f", "f32le", "-"],
                                        capture_output=True, check=True).stdout
                self.assertEqual(ours, len(ffmpeg) // (4 * info["channels"]), name)
            self.assertEqual(info["length_ms"], frames * 1000 // info["sample_rate"], name)

    def test_wave_files_read_back_with_ffmpeg(self):
        # 16-bit PCM, 24-bit (extensible) and float, mono and stereo.
        cases = [(0, "lame_cbr128.mp3", "s16le"), (1, "lame_mpeg2_22k_mono.mp3", "s24le"),
                 (3, "lame_vbr_v2.mp3", "f32le"), (1, "lame_mpeg25_8k_mono.mp3", "s24le")]
        for option, name, raw in cases:
            set_option("Mp3DecodeTo", option)
            wav = self.scratch(name + ".wav")
            run("decode", fixture(name), wav)
            back = subprocess.run(["ffmpeg", "-v", "error", "-i", wav, "-f", raw, "-"], capture_output=True,
                                  check=True).stdout
            self.assertEqual(back, run("decode", fixture(name), "-").stdout, name)
            with open(wav, "rb") as f:
                head = f.read(12)
            self.assertEqual(int.from_bytes(head[4:8], "little"), os.path.getsize(wav) - 8, name)

    def test_seek_and_range_options(self):
        full = run("decode", "--float", fixture("lame_vbr_v2.mp3"), "-").stdout
        part = run("decode", "--float", "--seek", "44100", fixture("lame_vbr_v2.mp3"), "-").stdout
        self.assertEqual(len(part), len(full) - 44100 * 8)
        a = numpy.frombuffer(full, "<f4")[44100 * 2 + 2304 * 2:]
        b = numpy.frombuffer(part, "<f4")[2304 * 2:]
        self.assertLess(float(numpy.abs(a - b).max()), 1e-5)
        # A decode range moves the positions, not the PCM: the output stays whole.
        ranged = run("decode", "--float", "--range", "1000", "50000", fixture("lame_vbr_v2.mp3"), "-").stdout
        self.assertEqual(ranged, full)

    def test_inputs_that_are_no_audio_fail_with_a_message(self):
        empty, noise = self.scratch("empty.mp3"), self.scratch("noise.mp3")
        open(empty, "wb").close()
        with open(noise, "wb") as f:
            f.write(random.Random(7).randbytes(200000))
        # A FIFO without a writer and a device would block the read or never end: refused at once.
        fifo = self.scratch("fifo.mp3")
        os.mkfifo(fifo)
        errors = self.scratch("errors.txt")
        not_on_disk = "The input is not a file on disk (a pipe or a device), which cannot be decoded."
        expected = {empty: "Error valid mp3 frame not found.", noise: "Error valid mp3 frame not found.",
                    self.tmp.name: "Error opening file '", fifo: not_on_disk, "/dev/zero": not_on_disk}
        for path, line in expected.items():
            r = run("--error-log", errors, "decode", path, self.scratch("out.wav"), check=False)
            self.assertEqual(r.returncode, 1, path)
            self.assertIn(b"cannot open", r.stderr, path)
            self.assertFalse(os.path.exists(self.scratch("out.wav")), path)
            self.assertIn(line, read_log(errors), path)
            r = run("info", path, check=False)
            self.assertEqual(r.returncode, 1, path)

    def test_spliced_noise_follows_the_error_policy(self):
        with open(fixture("lame_cbr128.mp3"), "rb") as f:
            data = f.read()
        spliced = self.scratch("spliced.mp3")
        with open(spliced, "wb") as f:
            f.write(data[:len(data) // 2] + random.Random(3).randbytes(300000) + data[len(data) // 2:])
        clean = numpy.frombuffer(mpg123("f32", fixture("lame_cbr128.mp3")), "<f4")
        info, errors = self.scratch("info.txt"), self.scratch("errors.txt")
        message = "Error decoding mp3 data stream, is corrupt?"

        set_option("Mp3DecodeErrors", 0)
        r = run("--info-log", info, "--error-log", errors, "decode", "--float", spliced, "-")
        self.assertEqual(read_log(info).count(message), 1)
        self.assertNotIn(message, read_log(errors))
        # The second half comes whole after the noise. (libmpg123 then keeps the end padding: it
        # counted the noise it decoded as samples.)
        ours = numpy.frombuffer(r.stdout, "<f4")
        tail = clean[-2 * 30000:]
        self.assertTrue(contains(ours[-2 * 32000:], tail[:-2 * 1152]), "the file is decoded to its end")

        set_option("Mp3DecodeErrors", 1)
        r = run("--error-log", errors, "decode", "--float", spliced, "-", check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn(message, read_log(errors))
        # What was decoded before the error is handed out first; mpg123 stops at the same place.
        self.assertEqual(r.stdout, mpg123("f32", spliced))

    def test_info_follows_the_output_format_in_the_store(self):
        name = "lame_cbr128.mp3"
        for option, tag, bits in ((0, 1, 16), (3, 3, 32), (5, 1, 24)):
            set_option("Mp3DecodeTo", option)
            doc = json.loads(run("info", "--json", fixture(name)).stdout)
            a = doc["audio_info"]
            self.assertEqual((a["format_tag"], a["channels"], a["sample_rate"], a["bits_per_sample"]),
                             (tag, 2, 44100, bits))
            self.assertEqual(a["data_bytes"], os.path.getsize(fixture(name)))
            self.assertEqual(a["length_ms"], 2000)
            self.assertEqual(a["bitrate"], os.path.getsize(fixture(name)) * 8000 // 2000)
            self.assertIsInstance(doc["tags"], list)
            self.assertIsInstance(doc["properties"], list)
        text = run("info", fixture(name)).stdout.decode()
        self.assertIn("Bits per sample: 24", text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
