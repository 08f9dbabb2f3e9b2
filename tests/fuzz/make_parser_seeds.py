#!/usr/bin/python3
# Writes the seeds of the parser fuzz targets, one folder per target under seeds/: APE tags written
# by mutagen, ID3v1 blocks, HTTP response heads, M3U and PLS playlists, host field blobs, registry
# store files and option strings.
# Usage: make_parser_seeds.py [OUTPUT_DIR]   (default: seeds/ next to this script)
import os
import struct
import sys
import tempfile

import mutagen.apev2

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "seeds"))


def save(folder, name, data):
    os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    with open(os.path.join(OUT, folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def id3v1(title, artist, comment, track, genre):
    body = b"TAG" + title.ljust(30, b"\0") + artist.ljust(30, b"\0") + b"Album".ljust(30, b"\0") + b"1999"
    if track:
        body += comment.ljust(28, b"\0") + b"\0" + bytes([track])
    else:
        body += comment.ljust(30, b"\0")
    return body + bytes([genre])


def ape_tag(items, v1=False):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "tag.ape")
        open(path, "wb").close()
        tag = mutagen.apev2.APEv2()
        for key, value in items:
            tag[key] = value
        tag.save(path)
        with open(path, "rb") as f:
            data = f.read()
    if v1:
        # An APEv1 tag: no header, version 1000 in the footer.
        footer = data[-32:]
        size = struct.unpack("<I", footer[12:16])[0]
        body = data[32:-32]
        data = body + footer[:8] + struct.pack("<III", 1000, size, struct.unpack("<I", footer[16:20])[0]) + \
            b"\0" * 12
    return data


ape_items = [("Title", "Caf\u00e9"), ("Artist", "Ann\0Bob"), ("Year", "1999"), ("Rating", "40"),
             ("Media JukeBox: Album Artist", "Someone")]
save("ape", "v2_text.ape", ape_tag(ape_items))
save("ape", "v2_binary_then_id3v1.ape",
     ape_tag([("Cover Art (Front)", mutagen.apev2.APEValue(b"front.jpg\0\xff\xd8\xff\xd9", mutagen.apev2.BINARY)),
              ("Title", "T")]) + id3v1(b"Title", b"Artist", b"", 3, 17))
save("ape", "v1_text.ape", ape_tag([("Title", "Old"), ("Comment", "one")], v1=True))

save("id3v1", "v11_track.tag", id3v1(b"A title", b"One; Two", b"Comment", 7, 17))
save("id3v1", "v10_long_comment.tag", id3v1(b"T", b"", b"x" * 30, 0, 255))

save("http", "length_ranges.txt", "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nAccept-Ranges: bytes\r\n"
     "Content-Type: audio/mpeg\r\n\r\n\xff\xfb")
save("http", "partial.txt", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-3999/4000\r\n"
     "Content-Length: 3900\r\nContent-Type:  audio/mpeg \r\n\r\n")
save("http", "icy.txt", "ICY 200 OK\r\nicy-name: Radio\r\nicy-metaint: 8192\r\nContent-Type: audio/mpeg\r\n\r\n")
save("http", "refused.txt", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")

save("playlist", "extended.m3u", "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\nhttp://127.0.0.1:8000/a.mp3\r\n"
     "#EXTINF:-1,Live\r\nhttp://127.0.0.1:8000/live\r\n")
save("playlist", "numbered.pls", "[playlist]\nNumberOfEntries=2\nFile1=http://127.0.0.1/a.mp3\nTitle1=One\n"
     "Length1=60\nFile2=b.mp3\nLength2=-1\nVersion=2\n")


def blob(fields):
    out = struct.pack("<I", len(fields))
    for key, value, data in fields:
        record = (key + "\0").encode("utf-16-le") + (value + "\0").encode("utf-16-le") + data
        out += struct.pack("<I", len(record) + 4) + record
    return out


save("field_blob", "text_and_bytes.bin",
     blob([("Title", "Caf\u00e9", b""), ("Artist", "Ann\rBob", b""), ("_albumart_1_Front", "", b"\xff\xd8\xff\xd9")]))
save("field_blob", "empty.bin", blob([]))

save("registry", "utf8.reg", "\ufeffWindows Registry Editor Version 5.00\r\n\r\n"
     "[HKEY_CURRENT_USER\\Software\\Brennowick\\Sonvaltrix\\CodecOptions]\r\n"
     "\"Mp3DecodeTo\"=dword:00000003\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ caf\u00e9\"\r\n@=\"default\"\r\n"
     "\"Bytes\"=hex:01,02,ff,\\\r\n  00\r\n\"Multi\"=hex(7):41,00,00,00,00,00\r\n\r\n"
     "[HKEY_CURRENT_USER\\Software\\Brennowick\\Sonvaltrix\\Tagging]\r\n\"Mp3TagPadding\"=dword:00000400\r\n")
save("registry", "regedit4.reg", b"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
     b"\"sThousand\"=\".\"\r\n\"sDecimal\"=\",\"\r\n\"Ansi\"=hex(2):63,61,66,e9,00\r\n")

save("options", "dither.txt", "-dither=\"1\" --shape -name=value".encode("utf-16-le"))
save("options", "quoted.txt", "-a=\"x y\" -b -c=\"\"".encode("utf-16-le"))
