# Prints how eyeD3 reads the ID3v2 tag of each path given on standard input, in the line form
# of the mutagen dump script, so that a test can compare it with our own reading.
# eyeD3 keeps the strings of a text frame in one text, NUL-separated, each one after the first
# still carrying its own byte order mark; they are split apart again here.
import sys

import eyed3
import eyed3.id3 as id3
import eyed3.id3.frames as frames

eyed3.log.setLevel("ERROR")


def h(text):
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    return text.encode("utf-8").hex()


def texts(text):
    return "".join("|" + h(part.lstrip("\ufeff")) for part in text.split("\0"))


def enc(frame):
    return frame.encoding[0]


def describe(fid, frame):
    if isinstance(frame, frames.ImageFrame):
        return "APIC enc=%d mime=%s type=%d desc=%s data=%s" % (
            enc(frame), h(frame.mime_type), frame.picture_type, h(frame.description), frame.image_data.hex())
    if isinstance(frame, (frames.CommentFrame, frames.LyricsFrame)):
        return "%s enc=%d lang=%s desc=%s text=%s" % (fid, enc(frame), h(frame.lang), h(frame.description),
                                                      texts(frame.text))
    if isinstance(frame, frames.UserTextFrame):
        return "TXXX enc=%d desc=%s text=%s" % (enc(frame), h(frame.description), texts(frame.text))
    if isinstance(frame, frames.UserUrlFrame):
        return "WXXX enc=%d desc=%s url=%s" % (enc(frame), h(frame.description), h(frame.url))
    if isinstance(frame, frames.UrlFrame):
        return "%s url=%s" % (fid, h(frame.url))
    if isinstance(frame, frames.PopularityFrame):
        return "POPM email=%s rating=%d count=%d" % (h(frame.email), frame.rating, frame.count)
    if isinstance(frame, frames.PrivateFrame):
        return "PRIV owner=%s data=%s" % (h(frame.owner_id), frame.owner_data.hex())
    if isinstance(frame, frames.TextFrame):
        return "%s enc=%d text=%s" % (fid, enc(frame), texts(frame.text))
    return "%s unsupported" % fid


for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    print("file " + path)
    tag = id3.Tag()
    try:
        found = tag.parse(path, version=id3.ID3_V2)
    except Exception as e:
        print("error " + type(e).__name__)
        continue
    if not found:
        print("error no tag")
        continue
    print("version=%d padding=%d" % (tag.version[1], tag.file_info.tag_padding_size))
    for fid, group in tag.frame_set.items():
        for frame in group:
            print(describe(fid.decode("latin-1"), frame))
