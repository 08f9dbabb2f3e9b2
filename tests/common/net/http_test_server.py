# A loopback HTTP server for the network tests, each behaviour chosen by the request path:
#   /OPTIONS/NAME   OPTIONS is "-" or a comma list, NAME a file under --root or "patternN"
#                   (N bytes of a fixed pattern).
# Options:
#   range        honours "Range: bytes=A-B" with 206 and sends "Accept-Ranges: bytes"
#   ranges=V     sends "Accept-Ranges: V" (without honouring ranges unless "range" is given too)
#   icy          status line "ICY 200 OK" and no Content-Length (a live stream)
#   http10       status line HTTP/1.0 instead of HTTP/1.1
#   nolength     no Content-Length header
#   length=T     "Content-Length: T" with T as given
#   length2=T    a second "Content-Length: T" after the first ("same": the first one's value)
#   drop=N       the n-th request for this path has its connection closed once the body up to
#                offset n*N has gone out: resumes from a range get N more bytes each, and
#                answers from the first byte (no "range") get N more than the one before
#   status=N     answers status N with a short body
#   serve=K      only the first K requests for this path are answered so; later ones get a
#                404 with a 40000-byte page
#   close        closes the connection without an answer
#   headjunk     an endless head that never ends with a blank line (up to 64 KiB)
#   flood        sends body bytes until the client goes away
#   raw          NAME is the percent-encoded answer, sent as it is
#   hold=MS      keeps the connection open and silent for MS ms before closing
#   reset        ends the connection with a reset instead of closing it in order
#   shift=K      a 206 answer starts K bytes after the byte asked (K < 0: before it), and its
#                Content-Range says so
#   badrange=V   a 206 answer's Content-Range is V ("-" leaves the header out)
#   metaint=N    sends "icy-metaint: N" and a metadata block after every N bytes of the body
#   chunked      "Transfer-Encoding: chunked" instead of a length: chunks of varied sizes, some
#                with extensions, then the last chunk and a trailer
#   drip=MS      sends a 200 answer, head and body, one byte every MS ms
#   silent       reads the request and never answers (until the client goes away)
#   dripbody=MS  sends the head at once and then the body one byte every MS ms
#   cut=N        every answer's body stops after its first N bytes (with hold=MS: then silent)
#   from=K       answers a request without a Range with 206 and the bytes from K, as its
#                Content-Range says
#   badmetaint=V sends "icy-metaint: V" with metadata blocks after every 8192 bytes all the same
#   cut=N        every answer's body stops after N bytes (each from where it starts, so an answer
#                from the first byte starts the file over)
#   live         each HTTP/1.1 request goes on where the one before stopped, as a live station goes
#                on in time (the HTTP/1.0 playlist probe moves nothing); with drop=N each carries
#                N bytes; the connection that ends the body is neither held nor reset
# Every request head is appended to the --log file before the answer goes out. The first line
# on standard output is "PORT CLOSED_PORT DEAF_PORT FULL_PORT": CLOSED_PORT had a listener a moment ago
# and has none now; DEAF_PORT accepts connections and never reads from them (each is held 10 s);
# FULL_PORT listens but never accepts, and its listen queue is full, so a connect gets no answer.
# The server ends when its standard input closes, or after --deadline seconds.
import argparse
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

PATTERN_PREFIX = "pattern"


def pattern(n):
    return bytes((i * 7 + i // 251) & 0xFF for i in range(n))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        s.settimeout(10)
        head = self.read_head(s)
        if head is None:
            return
        with self.server.log_lock, open(self.server.log, "ab") as log:
            log.write(head + b"\x00")
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        target = parts[1] if len(parts) > 1 else "/"
        self.answer(s, head, target)

    def read_head(self, s):
        data = b""
        while b"\r\n\r\n" not in data:
            try:
                chunk = s.recv(4096)
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
            if len(data) > 65536:
                return None
        return data[: data.index(b"\r\n\r\n") + 4]

    def answer(self, s, head, target):
        pieces = target.split("/", 2)
        options = {}
        if len(pieces) == 3 and pieces[1] != "-":
            for item in pieces[1].split(","):
                key, _, value = item.partition("=")
                options[key] = urllib.parse.unquote(value)
        name = pieces[2] if len(pieces) == 3 else ""
        hold = int(options.get("hold", "0") or "0") / 1000.0
        self.live_done = False
        try:
            self.respond(s, head, options, name, target)
            if hold and not self.live_done:
                time.sleep(hold)
            if "reset" in options and not self.live_done:
                # A zero linger makes the close send a reset rather than the orderly end.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
        except OSError:
            pass

    def respond(self, s, head, options, name, target):
        with self.server.log_lock:
            self.server.answered[target] = self.server.answered.get(target, 0) + 1
            nth = self.server.answered[target]
        if "serve" in options:
            if nth > int(options["serve"]):
                page = b"<p>gone</p>" * 4000
                s.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(page) + page)
                return
        if "close" in options:
            return
        if "raw" in options:
            s.sendall(urllib.parse.unquote_to_bytes(name))
            return
        if "drip" in options:
            body = self.body(name) or b""
            answer = b"HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: %d\r\n\r\n" % len(body) + body
            for byte in answer:
                s.sendall(bytes([byte]))
                time.sleep(int(options["drip"]) / 1000.0)
            return
        if "silent" in options:
            s.settimeout(self.server.deadline)
            s.recv(1)  # returns when the client goes away
            return
        if "headjunk" in options:
            s.sendall(b"HTTP/1.1 200 OK\r\n" + b"X-Junk: " + b"j" * 65536)
            return
        if "status" in options:
            status = int(options["status"])
            body = b"not here\n"
            s.sendall(b"HTTP/1.1 %d Whatever\r\nContent-Length: %d\r\nLocation: /elsewhere\r\n\r\n" % (status, len(body))
                      + body)
            return
        if "flood" in options:
            s.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
            block = pattern(8192)
            while True:
                s.sendall(block)
        body = self.body(name)
        if body is None:
            s.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        status, start, end = 200, 0, len(body)
        if "from" in options and range_of(head) is None:
            status, start = 206, min(int(options["from"]), len(body))
        if "live" in options:
            start, end = self.live_span(target, head, len(body), options)
        wanted = range_of(head) if "range" in options else None
        if wanted is not None:
            first, last = wanted
            if first >= len(body):
                s.sendall(b"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n")
                return
            status, start, end = 206, first, min(last + 1 if last is not None else len(body), len(body))
            start = min(max(0, start + int(options.get("shift", "0"))), end)
        lines = []
        version = "HTTP/1.0" if "http10" in options else "HTTP/1.1"
        if "icy" in options:
            lines.append("ICY 200 OK")
            lines.append("icy-name: test stream")
        else:
            lines.append(f"{version} {status} {'Partial Content' if status == 206 else 'OK'}")
        lines.append("Content-Type: audio/mpeg")
        if "range" in options:
            lines.append("Accept-Ranges: bytes")
        elif "ranges" in options:
            lines.append(f"Accept-Ranges: {options['ranges']}")
        if "length" in options:
            lines.append(f"Content-Length: {options['length']}")
        elif "chunked" in options:
            lines.append("Transfer-Encoding: chunked")
        elif "nolength" not in options and "icy" not in options:
            lines.append(f"Content-Length: {end - start}")
        if "length2" in options:
            lines.append("Content-Length: " + (lines[-1].split(" ")[1] if options["length2"] == "same" else options["length2"]))
        if "metaint" in options:
            lines.append(f"icy-metaint: {options['metaint']}")
        if "badmetaint" in options:
            lines.append(f"icy-metaint: {options['badmetaint']}")
        if status == 206 and options.get("badrange") != "-":
            lines.append("Content-Range: " + options.get("badrange", f"bytes {start}-{end - 1}/{len(body)}"))
        s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        if "cut" in options:
            end = min(end, start + int(options["cut"]))
        if "drop" in options and "live" not in options:
            end = max(start, min(end, nth * int(options["drop"])))
        payload = body[start:end]
        if "cut" in options:
            payload = payload[:int(options["cut"])]
        if "metaint" in options:
            payload = with_metadata(payload, int(options["metaint"]))
        if "badmetaint" in options:
            payload = with_metadata(payload, 8192)
        if "chunked" in options:
            payload = chunked(payload, end == len(body))
        if "dripbody" in options:
            for byte in payload:
                s.sendall(bytes([byte]))
                time.sleep(int(options["dripbody"]) / 1000.0)
            return
        s.sendall(payload)

    def live_span(self, target, head, length, options):
        """The bytes this request of a live station carries, and the place the next one goes on from."""
        with self.server.log_lock:
            start = self.server.live.get(target, 0)
            end = min(length, start + int(options.get("drop", length)))
            if not head.split(b"\r\n", 1)[0].endswith(b" HTTP/1.0"):
                self.server.live[target] = end
        self.live_done = end == length
        return start, end

    def body(self, name):
        if name.startswith(PATTERN_PREFIX) and name[len(PATTERN_PREFIX):].isdigit():
            return pattern(int(name[len(PATTERN_PREFIX):]))
        path = os.path.join(self.server.root, os.path.basename(urllib.parse.unquote(name)))
        if not name or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()


def with_metadata(audio, interval):
    """Audio with an ICY metadata block after every `interval` bytes: a length byte L, then L x 16
    bytes; empty blocks and titles of several lengths take turns."""
    out = bytearray()
    for n, at in enumerate(range(0, len(audio), interval)):
        out += audio[at:at + interval]
        if at + interval <= len(audio):
            title = b"" if n % 3 == 0 else b"StreamTitle='song %d%s';" % (n, b"x" * (n % 40))
            size = (len(title) + 15) // 16
            out += bytes([size]) + title.ljust(size * 16, b"\0")
    return bytes(out)


def chunked(body, last):
    """The body in chunks of 1 to about 9000 bytes, sizes in either letter case, some with
    extensions; the last chunk and a trailer only when `last`."""
    out, at, n = bytearray(), 0, 0
    while at < len(body):
        size = min(len(body) - at, 1 + (n * 2654435761) % 9000)
        line = (b"%x" if n % 2 else b"%X") % size + (b";ext=%d" % n if n % 3 == 0 else b"")
        out += line + b"\r\n" + body[at:at + size] + b"\r\n"
        at, n = at + size, n + 1
    if last:
        out += b"0\r\nX-Trailer: done\r\n\r\n"
    return bytes(out)


def range_of(head):
    for line in head.decode("latin-1").split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == "range":
            spec = value.strip()
            if spec.startswith("bytes=") and "-" in spec:
                first, _, last = spec[6:].partition("-")
                if first.isdigit():
                    return int(first), (int(last) if last.isdigit() else None)
    return None


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class DeafHandler(socketserver.BaseRequestHandler):
    def handle(self):
        time.sleep(10)


def full_listener():
    """A listener that never accepts, with connects of its own filling its queue until one gets
    no answer; they stay open with it."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    queued = []
    for _ in range(16):
        c = socket.socket()
        c.settimeout(0.05)
        try:
            c.connect(listener.getsockname())
        except OSError:
            c.close()
            break
        queued.append(c)
    return listener, queued


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--root", default=".")
    parser.add_argument("--deadline", type=float, default=120)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.log = args.log
    server.root = args.root
    server.log_lock = threading.Lock()
    server.answered = {}
    server.live = {}
    server.deadline = args.deadline
    spare = socket.socket()
    spare.bind(("127.0.0.1", 0))
    closed_port = spare.getsockname()[1]
    spare.close()
    deaf = Server(("127.0.0.1", 0), DeafHandler)
    full, queued = full_listener()
    print(server.server_address[1], closed_port, deaf.server_address[1], full.getsockname()[1], flush=True)
    for s in (server, deaf):
        threading.Thread(target=s.serve_forever, daemon=True).start()

    def end_on_eof():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=end_on_eof, daemon=True).start()
    time.sleep(args.deadline)
    os._exit(0)


if __name__ == "__main__":
    main()
