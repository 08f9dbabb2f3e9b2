# What Open takes for MPEG audio, checked on files that sox, ffmpeg and lame make here: other
# formats are refused (also by the tag commands, which leave them byte for byte), MPEG audio in
# containers and after junk decodes to mpg123's PCM with the format Open reported, cut files follow
# "Mp3DecodeErrors", and joined or cut files report bitrates the format can have.
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import mutagen.id3

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import ScratchTestCase  # noqa: E402

HOST = os.environ["SONVALTRIX_HOST"]
CODEC = "Software\\Brennowick\\Sonvaltrix\\CodecOptions"
NOT_MPEG = "The file is not MPEG audio: it is "
NO_FRAME = "Error valid mp3 frame not found."
CONTAINER_TAGS = "The file is MPEG audio inside "
# The highest bitrate of each MPEG-1 layer in bit/s.
MPEG1_MAXIMUM = {"I": 448000, "II": 384000, "III": 320000}


def run(*args, check=True):
    r = subprocess.run([HOST, *args], capture_output=True, timeout=120)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def tool(*args):
    subprocess.run(args, check=True, capture_output=True)


def mpg123(path):
    return subprocess.run(["mpg123", "-q", "-e", "f32", "-s", path], capture_output=True).stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_log(path):
    return read(path).decode("utf-16-le") if os.path.exists(path) else ""


def wave_format(wav):
    """Channels and rate from a WAVE file's fmt chunk."""
    data = read(wav)
    at = data.index(b"fmt ") + 8
    return int.from_bytes(data[at + 2:at + 4], "little"), int.from_bytes(data[at + 4:at + 8], "little")


def low_frame_length(data, at):
    """Bytes of a frame of the 11025 Hz, 32 kbit/s Layer III stream: 72 x 32000 / 11025, and its padding byte."""
    return 72 * 32000 // 11025 + (data[at + 2] >> 1 & 1)


class Sources:
    """The encoders' inputs and outputs every case is made from, made once."""

    def __init__(self, folder):
        self.folder = folder
        self.sine = self.path("sine.wav")
        tool("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", self.sine, "synth", "3", "sine", "440", "sine", "660")
        self.cbr, self.vbr = self.path("cbr.mp3"), self.path("vbr.mp3")
        tool("lame", "--quiet", "-b", "128", self.sine, self.cbr)
        tool("lame", "--quiet", "-V2", self.sine, self.vbr)
        # A stream of another rate, two frames of which lie in the junk of one case.
        self.low = self.path("low.mp3")
        tool("lame", "--quiet", "-t", "--resample", "11.025", "-b", "32", self.sine, self.low)
        # Free format: lame's Info frame and every other frame measure by the header after them.
        self.free = self.path("free.mp3")
        tool("lame", "--quiet", "--freeformat", "-b", "500", self.sine, self.free)
        self.mp2 = self.path("layer2.mp2")
        tool("twolame", "--quiet", "-b", "192", self.sine, self.mp2)
        self.long_wav, self.long_vbr = self.path("long.wav"), self.path("long.mp3")
        tool("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", self.long_wav, "synth", "60", "sine", "440")
        tool("lame", "--quiet", "-V2", self.long_wav, self.long_vbr)

    def path(self, name):
        return os.path.join(self.folder, name)


def made(sources, folder):
    """The inputs of the table: name -> path."""
    s, out = sources, {}

    def make(name, *command):
        out[name] = os.path.join(folder, name)
        tool(*[out[name] if a == "%out" else a for a in command])

    # Sample data that holds MPEG frames (the MP3's bytes taken for samples), as sample data now and
    # then holds two byte runs that pass for frames: still no MPEG audio.
    for bits in ("16", "24", "32"):
        make(f"frames_pcm{bits}.wav", "sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", bits, "-c", "2", "-L",
             s.cbr, "-t", "wav", "%out")
    make("frames.aiff", "sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", "-B", s.cbr, "%out")
    make("frames.flac", "sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "1", "-B", s.cbr, "%out")
    make("frames.w64", "sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", "-L", s.cbr, "-t",
         "w64", "%out")
    make("frames_rf64.wav", "ffmpeg", "-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", s.cbr, "-rf64",
         "always", "%out")
    make("float.wav", "sox", s.sine, "-e", "floating-point", "-b", "32", "%out")
    make("adpcm.wav", "ffmpeg", "-v", "error", "-i", s.sine, "-c:a", "adpcm_ms", "%out")
    make("sine.flac", "sox", s.sine, "%out")
    make("sine.aiff", "sox", s.sine, "%out")
    make("flac.oga", "ffmpeg", "-v", "error", "-i", s.sine, "-c:a", "flac", "%out")
    make("vorbis.ogg", "ffmpeg", "-v", "error", "-i", s.sine, "-c:a", "libvorbis", "%out")
    make("speex.ogg", "ffmpeg", "-v", "error", "-i", s.sine, "-ar", "16000", "-ac", "1", "-c:a", "libspeex", "%out")
    make("aac.m4a", "ffmpeg", "-v", "error", "-i", s.sine, "-c:a", "aac", "%out")
    # Its track list after media data longer than the first chunk read.
    make("long_aac.m4a", "ffmpeg", "-v", "error", "-i", s.long_wav, "-c:a", "aac", "%out")
    # MPEG audio inside containers.
    make("mp3.wav", "ffmpeg", "-v", "error", "-i", s.cbr, "-c:a", "copy", "%out")
    make("mp3.mp4", "ffmpeg", "-v", "error", "-i", s.vbr, "-c:a", "copy", "%out")
    make("mp3_faststart.mp4", "ffmpeg", "-v", "error", "-i", s.vbr, "-c:a", "copy", "-movflags", "+faststart", "%out")
    make("long_mp3.mp4", "ffmpeg", "-v", "error", "-i", s.long_vbr, "-c:a", "copy", "%out")
    make("mp3.mkv", "ffmpeg", "-v", "error", "-i", s.long_vbr, "-c:a", "copy", "%out")
    # QuickTime names Layer II ".mp2"; the track list after the media data and before it.
    make("mp2.mov", "ffmpeg", "-v", "error", "-i", s.mp2, "-c:a", "copy", "%out")
    # Quiet big-endian 16-bit samples (FF FE 00 0x: a free-format Layer I header) with a small
    # header or none: sox's HTK and TX-16W.
    for volume in ("0.0001", "0.0002", "0.0003"):
        quiet = s.path(f"quiet{volume}.wav")
        tool("sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth", "2", "whitenoise", "vol", volume)
        for kind in ("htk", "txw"):
            make(f"quiet{volume}.{kind}", "sox", "-R", quiet, "%out")
    make("mp2_faststart.mov", "ffmpeg", "-v", "error", "-i", s.mp2, "-c:a", "copy", "-movflags", "+faststart", "%out")
    return out


# name -> what the file is: "refused" (another format), or "mpeg" (decodes to mpg123's PCM of the
# file, or of the reference named, when mpg123 starts on junk).
KINDS = {
    "frames_pcm16.wav": "refused", "frames_pcm24.wav": "refused", "frames_pcm32.wav": "refused",
    "frames.aiff": "refused", "frames.flac": "refused", "frames.w64": "refused", "frames_rf64.wav": "refused",
    "float.wav": "refused", "adpcm.wav": "refused", "sine.flac": "refused", "sine.aiff": "refused",
    "flac.oga": "refused", "vorbis.ogg": "refused", "speex.ogg": "refused", "aac.m4a": "refused",
    "long_aac.m4a": "refused",
    "mp3.wav": "mpeg", "mp3.mp4": "mpeg", "mp3_faststart.mp4": "mpeg", "long_mp3.mp4": "mpeg", "mp3.mkv": "mpeg",
    "mp2.mov": "mpeg", "mp2_faststart.mov": "mpeg",
    **{f"quiet{v}.{k}": "no frame" for v in ("0.0001", "0.0002", "0.0003") for k in ("htk", "txw")},
}


class StreamStartTest(ScratchTestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.sources = Sources(cls.folder.name)
        cls.inputs = made(cls.sources, cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def logs(self):
        return self.scratch("errors.txt"), self.scratch("info.txt")

    def decode(self, path, check=False, feed=False):
        errors, info = self.logs()
        wav = self.scratch("out.wav")
        for log in (wav, errors):
            if os.path.exists(log):
                os.remove(log)
        pushed = ["--feed"] if feed else []
        r = run("--error-log", errors, "--info-log", info, "decode", *pushed, "--float", path, wav, check=check)
        return r, wav

    def check_decodes_as_mpg123(self, name, path, reference):
        """PCM as mpg123's of the reference, in the format the audio info gave."""
        r, wav = self.decode(path)
        self.assertEqual(r.returncode, 0, f"{name}: {r.stderr}")
        ours = read(wav)
        self.assertEqual(ours[ours.index(b"data") + 8:], mpg123(reference), name)
        audio = json.loads(run("info", "--json", path).stdout)["audio_info"]
        self.assertEqual(wave_format(wav), (audio["channels"], audio["sample_rate"]), name)
        # Pushed bytes start where the file's stream starts.
        r, wav = self.decode(path, feed=True)
        self.assertEqual(r.returncode, 0, f"{name} pushed: {r.stderr}")
        self.assertEqual(read(wav)[ours.index(b"data") + 8:], ours[ours.index(b"data") + 8:], f"{name} pushed")
        return audio

    def check_refused(self, name, path, line):
        r, wav = self.decode(path)
        self.assertEqual(r.returncode, 1, name)
        self.assertIn(line, read_log(self.logs()[0]), name)
        self.assertFalse(os.path.exists(wav), name)
        self.check_tags_refused(name, path)
        # Pushed bytes are refused as the file is (by the frame search where the signature lies
        # beyond them: an MP4 whose track list follows its media data).
        r, wav = self.decode(path, feed=True)
        self.assertEqual(r.returncode, 1, f"{name} pushed")
        log = read_log(self.logs()[0])
        self.assertTrue(line in log or NO_FRAME in log, f"{name} pushed: {log}")

    def check_tags_refused(self, name, path, line=None):
        before = read(path)
        copy = shutil.copy(path, self.scratch("copy"))
        errors = self.logs()[0]
        for command in (["write", copy, "Title=X"], ["delete", copy]):
            if os.path.exists(errors):
                os.remove(errors)
            self.assertNotEqual(run("--error-log", errors, "tags", *command, check=False).returncode, 0, name)
            if line:
                self.assertIn(line, read_log(errors), f"{name}: tags {command[0]}")
        self.assertEqual(read(copy), before, name)

    def test_other_formats_are_refused_and_containers_decode(self):
        for name, kind in KINDS.items():
            with self.subTest(name):
                path = self.inputs[name]
                if kind == "refused":
                    self.check_refused(name, path, NOT_MPEG)
                elif kind == "no frame":
                    self.check_refused(name, path, NO_FRAME)
                elif mpg123(path):
                    self.check_decodes_as_mpg123(name, path, path)
                    # The container's own tags are the ones its readers go by.
                    self.check_tags_refused(name, path, CONTAINER_TAGS)
                else:
                    self.check_refused(name, path, NO_FRAME)

    def test_junk_before_the_audio(self):
        s, junk = self.sources, random.Random(5)
        tag = write(self.scratch("tag.id3"), b"")
        id3 = mutagen.id3.ID3()
        id3.add(mutagen.id3.TIT2(encoding=3, text="After the junk"))
        id3.save(tag, v2_version=3, padding=lambda info: 0)
        # Two frames of an 11025 Hz stream in the junk: libmpg123 fed from the start syncs on them.
        low = read(s.low)
        second = low_frame_length(low, 0)
        two = low[:second + low_frame_length(low, second)]
        # A run of self-consistent MPEG-2.5 frames (8 kbit/s, 11025 Hz mono: 52 bytes each) of noise.
        def false_run(count):
            return b"".join(b"\xff\xe3\x10\xc4" + junk.randbytes(48) for _ in range(count))

        cases = {
            "junk, false frames, ID3v2, frames": junk.randbytes(3000) + two + junk.randbytes(3000) + read(tag) + read(s.vbr),
            "four false frames, frames": false_run(4) + read(s.vbr),
            "forty false frames, frames": false_run(40) + read(s.vbr),
            "junk, ten false frames, ID3v2, frames": junk.randbytes(3000) + false_run(10) + read(tag) + read(s.vbr),
            "junk of 100 KB": junk.randbytes(100000) + read(s.cbr),
            # The stream starts in the last frames of the first chunk read.
            "junk to the end of the first chunk": junk.randbytes(65000) + read(s.cbr),
        }
        for name, data in cases.items():
            with self.subTest(name):
                path = write(self.scratch("junk.mp3"), data)
                reference = s.vbr if "ID3v2" in name or "false" in name else s.cbr
                audio = self.check_decodes_as_mpg123(name, path, reference)
                self.assertEqual((audio["channels"], audio["sample_rate"]), (2, 44100), name)
                # The stream's own first frame describes it, not a false one in the junk.
                ours, theirs = (dict(json.loads(run("info", "--json", p).stdout)["properties"]) for p in (path, reference))
                for key in ("Encoder Settings", "Channel Coupling", "Sample Count", "MPEG Version", "MPEG Technical"):
                    self.assertEqual(ours[key], theirs[key], f"{name}: {key}")
        # Beyond the reach of the frame search: no frame, no stream, and no properties of one.
        self.check_refused("junk of 200 KB", write(self.scratch("far.mp3"), junk.randbytes(200000) + read(s.cbr)),
                           NO_FRAME)

    def test_every_leading_tag_is_passed_over(self):
        cbr, junk = read(self.sources.cbr), random.Random(7)
        tags = []
        for title, picture in (("New", 1000), ("Old", 200000)):
            tag = write(self.scratch(f"{title}.id3"), b"")
            id3 = mutagen.id3.ID3()
            id3.add(mutagen.id3.TIT2(encoding=3, text=title))
            id3.add(mutagen.id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=junk.randbytes(picture)))
            id3.save(tag, v2_version=3, padding=lambda info: 0)
            tags.append(read(tag))
        path = write(self.scratch("two_tags.mp3"), tags[0] + tags[1] + cbr)
        self.check_decodes_as_mpg123("two leading tags", path, self.sources.cbr)
        self.assertEqual(mutagen.id3.ID3(path)["TIT2"].text, ["New"])
        run("tags", "delete", path)
        self.assertEqual(read(path), cbr)

    def test_free_format_keeps_its_encoder_header(self):
        path = self.sources.free
        self.check_decodes_as_mpg123("free format", path, path)
        properties = dict(json.loads(run("info", "--json", path).stdout)["properties"])
        self.assertIn("Header: Lame [", properties["MPEG Technical"])
        self.assertIn("Free-Format", properties["MPEG Technical"])
        self.assertEqual(properties["Gapless"], "Yes")

    def test_cut_file_follows_the_error_policy(self):
        whole = read(self.sources.vbr)
        path = write(self.scratch("cut.mp3"), whole[:len(whole) * 2 // 3 + 7])
        errors, info = self.logs()
        for policy in (0, 1):
            with self.subTest(policy=policy):
                run("config", "set", CODEC, "Mp3DecodeErrors", f"dword:{policy}")
                r, wav = self.decode(path)
                self.assertEqual(r.returncode, policy, r.stderr)
                log = read_log(errors) if policy else read_log(info)
                self.assertIn("it may be cut short.", log)
                self.assertNotIn("cut short", read_log(info) if policy else read_log(errors))
                ours = read(wav)
                self.assertEqual(ours[ours.index(b"data") + 8:], mpg123(path))
                r = run("info", path, check=False)
                self.assertEqual(r.returncode, policy)

    def test_bitrates_of_joined_and_cut_files(self):
        whole = read(self.sources.vbr)
        first = json.loads(run("info", "--json", self.sources.vbr).stdout)["audio_info"]
        cases = {"joined VBR": whole * 20, "cut Xing": whole[:len(whole) // 10]}
        for name, data in cases.items():
            with self.subTest(name):
                path = write(self.scratch("bitrate.mp3"), data)
                audio = json.loads(run("info", "--json", path, check=False).stdout)["audio_info"]
                self.assertLessEqual(audio["bitrate"], MPEG1_MAXIMUM["III"], name)
                # The header's own bytes over its own length: the first file's average.
                self.assertAlmostEqual(audio["bitrate"], first["bitrate"], delta=first["bitrate"] // 50, msg=name)
                self.assertEqual(audio["length_ms"], first["length_ms"], name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
