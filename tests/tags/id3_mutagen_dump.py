# Prints how mutagen reads the ID3v2 tag of each path given on standard input, one line per
# frame with every text as hex UTF-8, so that a test can compare it with our own reading.
import sys

import mutagen.id3 as id3


def h(text):
    return text.encode("utf-8").hex()


def texts(values):
    return "".join("|" + h(str(v)) for v in values)


def describe(frame):
    fid = frame.FrameID
    if isinstance(frame, id3.APIC):
        return "APIC enc=%d mime=%s type=%d desc=%s data=%s" % (
            frame.encoding, h(frame.mime), frame.type, h(frame.desc), frame.data.hex())
    if isinstance(frame, (id3.COMM, id3.USLT)):
        text = [frame.text] if isinstance(frame, id3.USLT) else frame.text
        return "%s enc=%d lang=%s desc=%s text=%s" % (fid, frame.encoding, h(frame.lang), h(frame.desc), texts(text))
    if isinstance(frame, id3.TXXX):
        return "TXXX enc=%d desc=%s text=%s" % (frame.encoding, h(frame.desc), texts(frame.text))
    if isinstance(frame, id3.WXXX):
        return "WXXX enc=%d desc=%s url=%s" % (frame.encoding, h(frame.desc), h(frame.url))
    if isinstance(frame, id3.UrlFrame):
        return "%s url=%s" % (fid, h(frame.url))
    if isinstance(frame, id3.POPM):
        count = getattr(frame, "count", None)
        return "POPM email=%s rating=%d count=%s" % (h(frame.email), frame.rating, "none" if count is None else count)
    if isinstance(frame, id3.PRIV):
        return "PRIV owner=%s data=%s" % (h(frame.owner), frame.data.hex())
    if isinstance(frame, id3.TextFrame):
        return "%s enc=%d text=%s" % (fid, frame.encoding, texts(frame.text))
    return "%s unsupported" % fid


for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    print("file " + path)
    try:
        tag = id3.ID3(path, translate=False)
    except Exception as e:
        print("error " + type(e).__name__)
        continue
    print("version=%d padding=%d" % (tag.version[1], tag._padding))
    for frame in tag.values():
        print(describe(frame))
