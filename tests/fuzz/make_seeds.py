#!/usr/bin/python3
# Writes the small seed tags of the ID3v2 round-trip fuzz target into seeds/id3v2/: one tag per version
# with a frame for every reader (text in all four encodings, dates, genres, user frames, ratings).
# Usage: make_seeds.py [OUTPUT_DIR]   (default: seeds/id3v2/ next to this script)
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from id3_bytes import syncsafe, unsync  # noqa: E402
OUT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "seeds", "id3v2"))
os.makedirs(OUT, exist_ok=True)


def f22(fid, body):
    return fid + struct.pack(">I", len(body))[1:] + body


def f23(fid, body):
    return fid + struct.pack(">I", len(body)) + b"\0\0" + body


def f24(fid, body, fmt=0):
    stored = body
    if fmt & 0x02:
        stored = unsync(stored)
    if fmt & 0x01:
        stored = syncsafe(len(body)) + stored
    return fid + syncsafe(len(stored)) + b"\0" + bytes([fmt]) + stored


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le") + b"\0\0"


def tag(version, frames, revision=0, padding=16):
    body = frames + b"\0" * padding
    return b"ID3" + bytes([version, revision, 0]) + syncsafe(len(body)) + body


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


PICTURE = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\xff\x00\xff\xd9"

save("v23_all_readers.id3", tag(3, b"".join([
    f23(b"TIT2", b"\x01" + utf16("Caf\xe9")),
    f23(b"TALB", b"\0Plain album\0"),
    f23(b"TPE1", b"\0A/B/C\0"),
    f23(b"TYER", b"\x001999"),
    f23(b"TDAT", b"\x000507"),
    f23(b"TORY", b"\x001970"),
    f23(b"TRDA", b"\0June\0"),
    f23(b"TCON", b"\0(17)Rock; (4)Eurodisco;((Live)\0"),
    f23(b"TRCK", b"\x003/12"),
    f23(b"TCMP", b"\x001"),
    f23(b"COMM", b"\0deuNotes\0hallo"),
    f23(b"USLT", b"\0eng\0la la"),
    f23(b"TXXX", b"\0Soloist\0X/Y"),
    f23(b"TXXX", b"\0Mood[1]\0calm"),
    f23(b"TXXX", b"\0[2]\0index only"),
    f23(b"TXXX", b"\0replaygain_track_gain\0-3.20 dB"),
    f23(b"WXXX", b"\0Shop\0http://shop"),
    f23(b"WOAR", b"http://artist"),
    f23(b"POPM", b"me@x\0\xa0\0\0\0\x05"),
    f23(b"APIC", b"\0image/jpeg\0\x03cover\0" + PICTURE),
    f23(b"PRIV", b"owner\0\x01\x02"),
]), revision=1))

save("v24_all_encodings.id3", tag(4, b"".join([
    f24(b"TIT2", "\x03Fu\xdfnote \u2603\0".encode("utf-8")),
    f24(b"TALB", b"\x02" + "UTF-16BE \xf6".encode("utf-16-be") + b"\0\0"),
    f24(b"TPE1", b"\x01" + utf16("First") + utf16("Second")),
    f24(b"TCOM", b"\0Composer \xe9\0"),
    f24(b"TCON", b"\x03Rock\0Pop\0(12)\0"),
    f24(b"TDRC", b"\x002004-05-06"),
    f24(b"TDOR", b"\x001970/1971"),
    f24(b"TIPL", b"\x03producer\0Bob\0"),
    f24(b"TMCL", b"\x03guitar\0Ann\0"),
    f24(b"TXXX", b"\x03Mood\0Calm\0Bright"),
    f24(b"COMM", b"\x01fra" + utf16("") + utf16("Tr\xe8s bien")),
    f24(b"WXXX", b"\x01" + utf16("\xdcn\xef") + b"http://u"),
    f24(b"POPM", b"\0\x01"),
    f24(b"APIC", b"\0image/jpeg\0\x04back\0" + PICTURE, fmt=0x03),
    f24(b"PRIV", b"owner\0\xff\xe0\xff", fmt=0x02),
]), revision=3 | 4))

save("v22_mapped.id3", tag(2, b"".join([
    f22(b"TT2", b"\0Title two\0"),
    f22(b"TP1", b"\x01" + utf16("\xc4rtist")),
    f22(b"COM", b"\0eng\0comment two\0"),
    f22(b"TYE", b"\x001999\0"),
    f22(b"TCO", b"\0(31)\0"),
    f22(b"PIC", b"\0JPG\x03cover\0" + PICTURE),
    f22(b"XYZ", b"unknown"),
]), revision=1 | 4))
