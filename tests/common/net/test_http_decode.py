# http:// streams decoded through the module give the PCM of the local file: served by nginx and
# by Python's http.server (servers we did not write), and by the test server for what they do not
# do (dropped connections, ICY status lines, ranges ignored); every server on a loopback port.
import itertools
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HOST = os.environ["SONVALTRIX_HOST"]
FIXTURES = os.environ["SONVALTRIX_FIXTURES"]
HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["lame_cbr128.mp3", "lame_vbr_v2.mp3", "twolame_l2_128.mp2", "layer1_44k_128.mp1"]
DROP = 6000  # bytes per connection where a connection is dropped
SHORT, LONG = "made_3s_cbr128.mp3", "made_25s_v2.mp3"
COVERED = "made_25s_v2_cover.mp3"  # LONG with a 300 KB picture in its ID3v2 tag
unique = itertools.count()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process):
    for _ in range(300):
        if process.poll() is not None:
            return False
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.01)
    return False


def decode(source, *options):
    r = subprocess.run([HOST, "decode", *options, source, "-"], capture_output=True, timeout=60)
    return r.returncode, r.stdout


def decode_logged(url, *options, timeout=60):
    """Exit code, PCM, the error log's text and the seconds the decode took."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "errors.log")
        began = time.monotonic()
        r = subprocess.run([HOST, "--error-log", log, "decode", *options, url, "-"], capture_output=True,
                           timeout=timeout)
        took = time.monotonic() - began
        with open(log, "rb") as f:
            errors = f.read().decode("utf-16-le")
    return r.returncode, r.stdout, errors, took


def make_mp3(path, seconds, *lame_options):
    """A lame file of music-like sound (chords over noise), longer than the fixtures."""
    wav = path + ".wav"
    subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds),
                    "sine", "220-880", "sine", "330", "pinknoise", "vol", "0.3"], check=True, capture_output=True)
    subprocess.run(["lame", "--quiet", *lame_options, wav, path], check=True, capture_output=True)
    os.remove(wav)


def add_cover(source, path, size):
    """A copy of source whose ID3v2 tag, written by mutagen, holds a picture of size bytes."""
    import mutagen.id3
    shutil.copy(source, path)
    tags = mutagen.id3.ID3()
    tags.add(mutagen.id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="cover",
                              data=b"\xff\xd8\xff\xe0" + os.urandom(size - 4)))
    tags.save(path, v2_version=3)


def stop(process):
    process.stdin.close()
    process.terminate()
    process.wait(timeout=10)


class DroppingProxy:
    """Forwards each connection to the target port and cuts it after `limit` bytes of answer."""

    def __init__(self, target, limit):
        self.target, self.limit = target, limit
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.forward, args=(client,), daemon=True).start()

    def forward(self, client):
        with client, socket.create_connection(("127.0.0.1", self.target), timeout=10) as server:
            client.settimeout(10)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = client.recv(4096)
                if not chunk:
                    return
                request += chunk
            server.sendall(request)
            sent = 0
            while sent < self.limit:
                chunk = server.recv(min(4096, self.limit - sent))
                if not chunk:
                    break
                client.sendall(chunk)
                sent += len(chunk)

    def close(self):
        self.listener.close()


class HttpDecodeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)
        os.environ["SONVALTRIX_REGISTRY"] = os.path.join(cls.tmp.name, "registry.reg")
        # The test server also serves longer files made here, beside the fixtures.
        cls.www = os.path.join(cls.tmp.name, "www")
        os.mkdir(cls.www)
        for name in NAMES:
            os.symlink(os.path.join(FIXTURES, name), os.path.join(cls.www, name))
        make_mp3(os.path.join(cls.www, SHORT), 3, "-b", "128")
        make_mp3(os.path.join(cls.www, LONG), 25, "-V2")
        add_cover(os.path.join(cls.www, LONG), os.path.join(cls.www, COVERED), 300000)
        cls.requests = os.path.join(cls.tmp.name, "requests.log")
        cls.ours = cls.start([sys.executable, os.path.join(HERE, "http_test_server.py"), "--log", cls.requests,
                              "--root", cls.www], reads_port=True)
        port = free_port()
        cls.python_port = port if cls.start(
            [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", cls.www],
            port=port) else None
        cls.nginx_port = cls.start_nginx()
        cls.proxy = DroppingProxy(cls.nginx_port, DROP) if cls.nginx_port else None
        cls.proxy50k = DroppingProxy(cls.nginx_port, 51200) if cls.nginx_port else None
        for proxy in (cls.proxy, cls.proxy50k):
            if proxy:
                cls.addClassCleanup(proxy.close)
        cls.local = {name: decode(os.path.join(cls.www, name))[1] for name in NAMES + [SHORT, LONG, COVERED]}

    @classmethod
    def start(cls, command, reads_port=False, port=None):
        p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Registered at once: the servers stop even when a later step of the set-up fails.
        cls.addClassCleanup(stop, p)
        if reads_port:
            return int(p.stdout.readline().split()[0])
        return wait_for_port(port, p)

    @classmethod
    def start_nginx(cls):
        nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
        if not nginx:
            return None
        port = free_port()
        root = os.path.join(cls.tmp.name, "nginx")
        os.mkdir(root)
        config = os.path.join(root, "nginx.conf")
        temp = " ".join(f"{kind}_temp_path {root}/{kind};" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(config, "w") as f:
            f.write(f"""daemon off; master_process off; worker_processes 1;
pid {root}/nginx.pid; error_log {root}/error.log;
events {{ worker_connections 64; }}
http {{ access_log off; {temp}
  types {{ audio/mpeg mp3 mp2 mp1; }}
  server {{ listen 127.0.0.1:{port}; root {cls.www}; }} }}
""")
        return port if cls.start([nginx, "-p", root, "-c", config, "-e", f"{root}/error.log"], port=port) else None

    def ours_url(self, options, name):
        # A fresh path each time: the test server counts requests per path.
        return f"http://127.0.0.1:{self.ours}/{options},n={next(unique)}/{name}"

    def sources(self, name):
        yield "test server with ranges", self.ours_url("range", name)
        yield "test server dropping, resumed by range", self.ours_url(f"range,drop={DROP}", name)
        yield "test server dropping, ranges ignored", self.ours_url(f"drop={DROP}", name)
        if self.python_port:
            yield "http.server", f"http://127.0.0.1:{self.python_port}/{name}"
        if self.nginx_port:
            yield "nginx", f"http://127.0.0.1:{self.nginx_port}/{name}"
            yield "nginx behind a dropping proxy", f"http://127.0.0.1:{self.proxy.port}/{name}"

    def test_streams_decode_like_the_local_file(self):
        self.assertIsNotNone(self.python_port, "http.server did not start")
        if shutil.which("nginx") or os.path.exists("/usr/sbin/nginx"):
            self.assertIsNotNone(self.nginx_port, "nginx did not start")
        for name in NAMES:
            for label, url in self.sources(name):
                code, pcm = decode(url)
                self.assertEqual(code, 0, f"{label}: {url}")
                self.assertEqual(pcm, self.local[name], f"{label}: {url}")

    def test_live_icy_stream(self):
        # No length: the stream is read until it stops (a request after the playlist probe and
        # the stream's own finds it gone).
        for name in NAMES[:2]:
            _, pcm = decode(self.ours_url("icy,serve=2", name))
            self.assertEqual(pcm, self.local[name], name)

    def test_seeks_give_the_local_pcm_from_the_target(self):
        # With byte ranges the stream seeks as the local file does, from the frames decoded so far;
        # without them (or without a length) it reads on to the target: the same samples either way.
        for name in NAMES:
            expected = decode(os.path.join(FIXTURES, name), "--seek", "30000")[1]
            urls = [self.ours_url(options, name) for options in ("range", "ranges=none", "nolength", "icy")]
            if self.python_port:
                urls.append(f"http://127.0.0.1:{self.python_port}/{name}")
            if self.nginx_port:
                urls.append(f"http://127.0.0.1:{self.nginx_port}/{name}")
            for url in urls:
                code, pcm, errors, _ = decode_logged(url, "--seek", "30000")
                self.assertEqual((code, errors), (0, ""), url)
                self.assertTrue(pcm == expected, url)

    def stream_requests_for(self, url):
        """The streaming GETs for url (the playlist probe before them is an HTTP/1.0 GET)."""
        line = f"GET /{url.split('/', 3)[3]} HTTP/1.1".encode()
        with open(self.requests, "rb") as f:
            return sum(1 for head in f.read().split(b"\0") if head.split(b"\r\n")[0] == line)

    def test_streams_without_a_length_end_where_the_server_closes(self):
        # Decoded once and finished: no new request replays the audio.
        for options in ("http10,nolength", "nolength", "icy", "chunked"):
            url = self.ours_url(options, SHORT)
            code, pcm, errors, took = decode_logged(url)
            self.assertEqual((code, errors), (0, ""), options)
            self.assertEqual(pcm, self.local[SHORT], options)
            self.assertLess(took, 10, options)
            self.assertEqual(self.stream_requests_for(url), 1, options)

    def test_icy_metadata_is_removed(self):
        for options in ("icy,metaint=8192", "icy,metaint=16000", "http10,nolength,metaint=1000"):
            code, pcm, errors, _ = decode_logged(self.ours_url(options, LONG))
            self.assertEqual((code, errors), (0, ""), options)
            self.assertTrue(pcm == self.local[LONG], options)

    def test_resumes_give_the_local_pcm_or_fail_with_an_error_line(self):
        drop = "drop=51200"
        cases = [
            # (options, error line, or None for the local file's PCM)
            (f"range,{drop}", None),
            (f"{drop}", None),  # every resume answered with 200 from the first byte
            (f"range,{drop},shift=-1000", None),
            (f"range,{drop},length2=same", None),  # a repeated Content-Length agrees with itself
            (f"range,{drop},shift=1000", "with the bytes from"),
            (f"range,{drop},badrange=bytes%20x", "without a valid Content-Range"),
            (f"range,{drop},badrange=-", "without a valid Content-Range"),
            # Without a length a resume would play the stream again from its start.
            (f"nolength,{drop},hold=200,reset", "cannot be resumed"),
            # A length longer than the body: every resume, answered from the first byte, breaks at
            # the same byte, and the decode fails rather than end as if whole.
            (f"length={os.path.getsize(os.path.join(self.www, LONG)) + 100000}",
             "closed the connection after the byte"),
        ]
        for options, error in cases:
            if os.environ.get("SONVALTRIX_UNDER_WINE") and "reset" in options:
                continue  # Wine's recv reports this reset as the orderly end of the stream
            url = self.ours_url(options, LONG)
            code, pcm, errors, _ = decode_logged(url)
            if error is None:
                self.assertEqual((code, errors), (0, ""), options)
                self.assertTrue(pcm == self.local[LONG], options)
                # One connection per 50 KB (the probe took the first answer's share): nothing asked twice.
                self.assertLessEqual(self.stream_requests_for(url), os.path.getsize(os.path.join(self.www, LONG)) // 51200 + 1)
            else:
                self.assertNotEqual(code, 0, options)
                self.assertIn(error, errors, options)
                self.assertIn("Error reading from file.", errors, options)
                self.assertTrue(self.local[LONG].startswith(pcm), options + ": what came out is the local PCM")
        # A leading tag that spans several connections is read whole before the frame search.
        code, pcm, errors, _ = decode_logged(self.ours_url(f"range,{drop}", COVERED))
        self.assertEqual((code, errors), (0, ""), COVERED)
        self.assertTrue(pcm == self.local[COVERED], COVERED)
        if self.proxy50k:
            # nginx's own 206 answers, the connection cut every 50 KB.
            for name in (LONG, COVERED):
                code, pcm, errors, _ = decode_logged(f"http://127.0.0.1:{self.proxy50k.port}/{name}")
                self.assertEqual((code, errors), (0, ""), name)
                self.assertTrue(pcm == self.local[name], name)

    def test_live_icy_stream_resumes_after_a_drop(self):
        # The station goes on where it was after each break: 50 KB a connection, then a reset or
        # 6 s of silence (beyond the 5 s a later receive waits). mpg123 decodes the local file.
        expected = subprocess.run(["mpg123", "-q", "-e", "f32", "-s", os.path.join(self.www, LONG)],
                                  capture_output=True, check=True).stdout
        for options in ("icy,live,drop=51200,hold=200,reset", "icy,live,drop=150000,hold=6000"):
            if os.environ.get("SONVALTRIX_UNDER_WINE") and "reset" in options:
                continue  # Wine's recv reports this reset as the orderly end of the stream
            code, pcm, errors, _ = decode_logged(self.ours_url(options, LONG), "--float")
            self.assertEqual((code, errors), (0, ""), options)
            self.assertTrue(pcm == expected, options)

    def test_live_stream_resumes_are_bounded(self):
        # An ICY answer from a server that starts the file over on each connection, cut by a reset
        # after 20 KB: every resume replays the start, so the resumes run out instead of looping.
        if os.environ.get("SONVALTRIX_UNDER_WINE"):
            self.skipTest("Wine's recv reports this reset as the orderly end of the stream")
        url = self.ours_url("icy,cut=20000,hold=200,reset", SHORT)
        code, _, errors, took = decode_logged(url)
        self.assertNotEqual(code, 0)
        self.assertIn("The live stream broke 17 times in 340000 bytes, more often than the 16 resumes", errors)
        self.assertIn("Error reading from file.", errors)
        self.assertLess(took, 30)
        self.assertEqual(self.stream_requests_for(url), 17)

    def test_failures_name_their_cause(self):
        port = self.ours
        unsent = [f"/-,n={next(unique)}/{NAMES[0]}" for _ in range(4)]  # paths no request may carry
        cases = [
            # (URL, what the error line says)
            (self.ours_url("status=404", "x.mp3"), "The server answered with HTTP status 404."),
            (self.ours_url("status=302", NAMES[0]), "HTTP status 302, a redirect to '/elsewhere', which is not followed."),
            (self.ours_url("headjunk", NAMES[0]), "answered with a head longer than 16384 bytes."),
            (f"http://127.0.0.1:{free_port()}/x.mp3", "was refused."),
            (self.ours_url("from=100000", LONG), "a request for the whole resource with the bytes from 100000."),
            (self.ours_url("from=100000,badrange=-", LONG), "the whole resource with a 206 answer without a valid Content-Range."),
            (self.ours_url("icy,badmetaint=-16000", LONG), "icy-metaint value '-16000' is not a positive number"),
            (self.ours_url("length2=100000", LONG), "two different Content-Length values, '"),
            # 16 bits of this port are the server's own.
            (f"http://127.0.0.1:{port + 65536}{unsent[0]}", f"The URL's port '{port + 65536}' is not a number from 1 to 65535."),
            (f"http://user:pass@127.0.0.1:{port}{unsent[1]}", "user name or password"),
            (f"http://[::1]:{port}{unsent[2]}", "IPv6"),
            (f"http://127.0.0.1:{port}{unsent[3]}%00.mp3", "%00"),
        ]
        for url, cause in cases:
            code, pcm, errors, took = decode_logged(url)
            self.assertNotEqual(code, 0, url)
            self.assertEqual(pcm, b"", url)
            self.assertIn(cause, errors, url)
            self.assertNotIn("check no other program", errors, url)
            self.assertLess(took, 10, url)
        with open(self.requests, "rb") as f:
            heads = f.read()
        for path in unsent:
            self.assertNotIn(path.split("/")[1].encode(), heads)

    def test_refused_streams_do_not_open(self):
        for url in (self.ours_url("status=404", "x.mp3"), self.ours_url("status=302", NAMES[0]),
                    f"http://127.0.0.1:{free_port()}/x.mp3"):
            code, pcm = decode(url)
            self.assertNotEqual(code, 0, url)
            self.assertEqual(pcm, b"", url)


if __name__ == "__main__":
    unittest.main()
