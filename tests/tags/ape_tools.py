# APE tags through tools we did not write, for the APE tag tests:
#   ape_tools.py mutagen-dump FILE    items as mutagen reads them, in file order
#   ape_tools.py exiftool-dump FILE   APE fields as exiftool reads them, sorted
#   ape_tools.py mutagen-write FILE   writes a new APEv2 tag of the "key=value" lines on stdin
# Values: "a|b" several parts, "<CR>" a carriage return, "hex:..." binary bytes.
import base64
import json
import subprocess
import sys

from mutagen.apev2 import APEv2, APEValue, BINARY


def show(text):
    return text.replace("\r", "<CR>")


def mutagen_dump(path):
    for key, value in APEv2(path).items():
        if value.kind == BINARY:
            print(f"{key}=hex:{value.value.hex()}")
        else:
            print(f"{key}=" + "|".join(show(part) for part in value))


def exiftool_dump(path):
    out = subprocess.run(["exiftool", "-j", "-b", "-APE:all", path], capture_output=True, check=True).stdout
    (entry,) = json.loads(out)
    for key in sorted(entry):
        if key == "SourceFile":
            continue
        value = str(entry[key])
        if value.startswith("base64:"):
            value = "hex:" + base64.b64decode(value[7:]).hex()
        print(f"{key}={show(value)}")


def mutagen_write(path):
    tag = APEv2()
    for line in sys.stdin.read().splitlines():
        key, value = line.split("=", 1)
        if value.startswith("hex:"):
            tag[key] = APEValue(bytes.fromhex(value[4:]), BINARY)
        else:
            parts = [part.replace("<CR>", "\r") for part in value.split("|")]
            tag[key] = parts if len(parts) > 1 else parts[0]
    tag.save(path)


sys.stdout.reconfigure(encoding="utf-8")
{"mutagen-dump": mutagen_dump, "exiftool-dump": exiftool_dump, "mutagen-write": mutagen_write}[sys.argv[1]](sys.argv[2])
