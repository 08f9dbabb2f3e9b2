# The host's tags command and the tags that info shows, checked with mutagen: text fields and a
# picture written through "IDTags", named fields and whole tags deleted through DeleteATag.
import json
import os
import sys
import shutil
import subprocess
import unittest

import mutagen.apev2
import mutagen.id3

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import ScratchTestCase  # noqa: E402

HOST = os.environ["SONVALTRIX_HOST"]
FIXTURES = os.environ["SONVALTRIX_FIXTURES"]
TAGGING = "Software\\Brennowick\\Sonvaltrix\\Tagging"
# The track gain lame wrote into the fixture's LAME header (ffmpeg reads -14.8 dB): info adds it to
# tags that lack one.
LAME_GAIN = ("replaygain_track_gain", "-14.80 dB")


def run(*args, check=True):
    r = subprocess.run([HOST, *args], capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def info_tags(path):
    return [tuple(f) for f in json.loads(run("info", "--json", path).stdout)["tags"]]


class TagsCommandTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.path = self.scratch("track.mp3")
        shutil.copy(os.path.join(FIXTURES, "lame_cbr128.mp3"), self.path)
        with open(self.path, "rb") as f:
            self.original = f.read()

    def test_write_then_info_then_delete(self):
        run("config", "set", TAGGING, "Mp3TagDefault", "dword:4")  # ID3v2 and ID3v1
        cover = os.path.join(FIXTURES, "id3v2", "cover.jpg")
        run("tags", "write", self.path, "Title=Sweep \u00e9", "Artist=One\rTwo", "Track=7",
            "_albumart_1_Front Album Cover=@" + cover)

        tag = mutagen.id3.ID3(self.path, load_v1=False)
        self.assertEqual(str(tag["TIT2"]), "Sweep \u00e9")
        with open(cover, "rb") as f:
            self.assertEqual(tag.getall("APIC")[0].data, f.read())
        self.assertEqual(tag.getall("APIC")[0].type, 3)
        self.assertEqual(info_tags(self.path), [
            ("Artist", "One\rTwo"), ("Title", "Sweep \u00e9"), ("Track", "7"),
            ("_albumart_1_Front Album Cover", {"bytes": os.path.getsize(cover)}), LAME_GAIN])

        run("tags", "delete", self.path, "Title", "_albumart_1_Front Album Cover")
        self.assertEqual(info_tags(self.path), [("Artist", "One\rTwo"), ("Track", "7"), LAME_GAIN])
        run("tags", "delete", self.path)
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), self.original)

    def test_default_kinds_and_usage(self):
        run("tags", "write", self.path, "Album=A")
        self.assertEqual(dict(mutagen.apev2.APEv2(self.path)), {"Album": mutagen.apev2.APEValue("A", 0)})
        self.assertEqual(info_tags(self.path), [("Album", "A"), LAME_GAIN])
        for args in (["tags"], ["tags", "write", self.path], ["tags", "write", self.path, "novalue"],
                     ["tags", "write", self.path, "Cover=@/nonexistent/cover.jpg"]):
            self.assertEqual(run(*args, check=False).returncode, 2, args)


if __name__ == "__main__":
    unittest.main()
