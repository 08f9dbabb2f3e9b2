# Playlist URLs through the loaded module: a loopback server serves PLS and M3U playlists and
# audio; the host's decode command opens the first URL and the trace log names what it opened.
import os
import sys
import re
import socket
import socketserver
import subprocess
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import ScratchTestCase  # noqa: E402

HOST = os.environ["SONVALTRIX_HOST"]
FIXTURES = os.environ["SONVALTRIX_FIXTURES"]
SONG = os.path.join(FIXTURES, "lame_cbr128.mp3")


def response(status, content_type, body):
    head = status + "\r\n" + (f"Content-Type: {content_type}\r\n" if content_type else "")
    return head.encode() + f"Content-Length: {len(body)}\r\n\r\n".encode() + body


def pls(target):
    return response("HTTP/1.0 200 OK", "audio/x-scpls",
                    f"[playlist]\r\nNumberOfEntries=1\r\nFile1={target}\r\nTitle1=Next\r\nLength1=-1\r\n".encode())


def m3u(target):
    return response("HTTP/1.0 200 OK", "application/x-mpegurl", f"#EXTM3U\n#EXTINF:-1,Next\n{target}\n".encode())


class Server(socketserver.ThreadingTCPServer):
    """Answers each request with the bytes of its route, or 404, then closes; keeps every request head."""
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.routes = {}
        self.heads = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    def url(self, target):
        return f"http://127.0.0.1:{self.server_address[1]}{target}"

    def fetches(self):
        """Request targets of the playlist fetches (HTTP/1.0), in order."""
        with self.lock:
            return [h.split(" ")[1] for h in self.heads if h.split("\r\n")[0].endswith(" HTTP/1.0")]

    def stop(self):
        self.shutdown()
        self.server_close()
        self.thread.join(5)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.settimeout(10)
        head = b""
        try:
            while b"\r\n\r\n" not in head and len(head) < 65536:
                chunk = self.connection.recv(4096)
                if not chunk:
                    return
                head += chunk
            text = head.decode("latin-1")
            with self.server.lock:
                self.server.heads.append(text)
            target = text.split(" ")[1] if " " in text else ""
            self.connection.sendall(self.server.routes.get(target, response("HTTP/1.0 404 Not Found", None, b"")))
        except OSError:
            pass  # the client stopped reading (a fetch reads at most about 16 KB)


class PlaylistUrlTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.server = Server()

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def decode(self, path, cwd=None):
        """The PCM the host decoded (or None when decoding failed) and the path the decoder opened."""
        trace = self.scratch("trace.log")
        r = subprocess.run([HOST, "--trace-log", trace, "decode", "--float", path, "-"], capture_output=True,
                           timeout=120, cwd=cwd)
        with open(trace, "rb") as f:
            opened = re.findall(r"Opening file '(.*?)' for read access", f.read().decode("utf-16-le"))
        self.assertEqual(len(opened), 1, opened)
        return (r.stdout if r.returncode == 0 else None), opened[0]

    def test_pls_to_m3u_to_mp3_decodes_like_the_local_file(self):
        s = self.server
        with open(SONG, "rb") as f:
            song = f.read()
        s.routes = {"/radio.pls": pls(s.url("/next.m3u")), "/next.m3u": m3u(s.url("/song.mp3")),
                    "/song.mp3": response("HTTP/1.0 200 OK", "audio/mpeg", song)}
        local, _ = self.decode(SONG)
        self.assertTrue(local)
        pcm, opened = self.decode(s.url("/radio.pls"))
        self.assertEqual(opened, s.url("/song.mp3"))
        self.assertEqual(s.fetches(), ["/radio.pls", "/next.m3u", "/song.mp3"])
        port = s.server_address[1]
        for head in s.heads[:3]:
            self.assertRegex(head, rf"^GET /[a-z.0-9]+ HTTP/1.0\r\nUser-Agent: Tarvo UPnP\r\nHost: 127.0.0.1:{port}\r\n\r\n$")
        self.assertEqual(pcm, local)

    def test_where_the_resolution_stops(self):
        s = self.server
        chain = {f"/p{i}.pls": pls(s.url(f"/p{i + 1}.pls")) for i in range(6)}
        ok = "HTTP/1.0 200 OK"
        cases = [
            # (what, routes, first target, fetches, target opened)
            ("six playlists in a row: five fetches", chain, "/p0.pls", [f"/p{i}.pls" for i in range(5)], "/p5.pls"),
            ("a playlist naming itself", {"/loop.m3u": m3u(s.url("/loop.m3u"))}, "/loop.m3u", ["/loop.m3u"] * 5, "/loop.m3u"),
            ("not found", {}, "/missing.pls", ["/missing.pls"], "/missing.pls"),
            ("PLS without entries", {"/e.pls": response(ok, "audio/x-scpls", b"[playlist]\nNumberOfEntries=0\n")},
             "/e.pls", ["/e.pls"], "/e.pls"),
            ("M3U without entries", {"/e.m3u": response(ok, "application/mpegurl", b"#EXTM3U\r\n\r\n")},
             "/e.m3u", ["/e.m3u"], "/e.m3u"),
            ("PLS without its section", {"/bad.pls": response(ok, "audio/scpls", b"NumberOfEntries=1\nFile1=/x\n")},
             "/bad.pls", ["/bad.pls"], "/bad.pls"),
            ("type in capitals", {"/u.pls": response(ok, "AUDIO/X-SCPLS", b"[playlist]\nNumberOfEntries=1\nFile1="
                                                     + s.url("/end.mp3").encode())},
             "/u.pls", ["/u.pls", "/end.mp3"], "/end.mp3"),
            ("type with parameters", {"/c.pls": response(ok, "audio/x-scpls; charset=utf-8", b"[playlist]\n"
                                                         b"NumberOfEntries=1\nFile1=" + s.url("/end.mp3").encode())},
             "/c.pls", ["/c.pls"], "/c.pls"),
            ("ICY status", {"/icy": b"ICY 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nNumberOfEntries=1\nFile1="
                            + s.url("/end.mp3").encode()}, "/icy", ["/icy"], "/icy"),
            ("a server that closes without answering", {"/quiet.pls": b""}, "/quiet.pls", ["/quiet.pls"], "/quiet.pls"),
            ("redirect", {"/moved.pls": b"HTTP/1.0 302 Found\r\nLocation: " + s.url("/p1.pls").encode() + b"\r\n\r\n"},
             "/moved.pls", ["/moved.pls"], "/moved.pls"),
            ("space and non-ASCII percent-encoded as in a stream request, at sign kept",
             {"/my%20list@%C3%A9.pls": m3u(s.url("/end.mp3"))},
             "/my list@\u00e9.pls", ["/my%20list@%C3%A9.pls", "/end.mp3"], "/end.mp3"),
            ("an entry past the first 17 KB is never read",
             {"/long.m3u": response(ok, "application/x-mpegurl", b"\n" * 20000 + s.url("/end.mp3").encode())},
             "/long.m3u", ["/long.m3u"], "/long.m3u"),
        ]
        for what, routes, first, fetches, target in cases:
            with self.subTest(what):
                s.routes, s.heads = routes, []
                _, opened = self.decode(s.url(first))
                self.assertEqual(s.fetches(), fetches)
                self.assertEqual(opened, s.url(target))

    def test_remote_playlist_never_opens_a_local_path(self):
        s = self.server
        # Run in the fixture directory, where the relative entry names a file that would decode.
        for entry in (SONG, "file://" + SONG, "lame_cbr128.mp3", "\\\\127.0.0.1\\share\\a.mp3", "C:\\music\\a.mp3"):
            with self.subTest(entry):
                s.routes, s.heads = {"/local.pls": pls(entry)}, []
                pcm, opened = self.decode(s.url("/local.pls"), cwd=FIXTURES)
                self.assertEqual(opened, s.url("/local.pls"))
                self.assertEqual(s.fetches(), ["/local.pls"])
                self.assertIsNone(pcm)

    def test_no_fetch_for_other_paths(self):
        s = self.server
        for path in (s.url("/x.pls").replace("http://", "https://"), SONG, "relative.mp3"):
            with self.subTest(path):
                s.heads = []
                _, opened = self.decode(path)
                self.assertEqual(opened, path)
                self.assertEqual(s.heads, [])


if __name__ == "__main__":
    unittest.main()
