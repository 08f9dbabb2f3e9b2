# mutagen's side of the benchmark's tag edits (run with Debian's /usr/bin/python3):
#   mutagen_edit.py FILE GROW          title edited (and a GROW-character comment added): ms and bytes written
#   mutagen_edit.py --delete FILE      its ID3v2 and ID3v1 tags deleted: ms and bytes written
#   mutagen_edit.py --make-tag FILE N  gives FILE an ID3v2.3 tag with an N-byte picture and 512 bytes of padding
import os
import sys
import time

from mutagen.id3 import APIC, COMM, ID3, TIT2, TPE1, delete as delete_id3


def written():
    with open("/proc/self/io") as io:
        for line in io:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def make_tag(path, picture_bytes):
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Benchmark"))
    tags.add(TPE1(encoding=3, text="Sonvaltrix"))
    # A JPEG start marker, then bytes that do not compress.
    tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=b"\xff\xd8\xff\xe0" + os.urandom(picture_bytes)))
    tags.save(path, v2_version=3, padding=lambda info: 512)


def edit(path, grow):
    before = written()
    start = time.perf_counter()
    tags = ID3(path)
    tags.add(TIT2(encoding=3, text="Edited title"))
    if grow:
        tags.add(COMM(encoding=3, lang="eng", desc="", text="x" * grow))
    tags.save(path, v2_version=3)
    print("%.4f %d" % ((time.perf_counter() - start) * 1000, written() - before))


def delete(path):
    before = written()
    start = time.perf_counter()
    delete_id3(path)
    print("%.4f %d" % ((time.perf_counter() - start) * 1000, written() - before))


if sys.argv[1] == "--make-tag":
    make_tag(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "--delete":
    delete(sys.argv[2])
else:
    edit(sys.argv[1], int(sys.argv[2]))
