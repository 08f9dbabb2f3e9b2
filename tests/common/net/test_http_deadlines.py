# Servers that never answer in time: a decode through the module still ends within its bounds (the
# playlist probe's 30 s as a whole, then the stream's 25 s for its connect, its head or Open's read,
# however slowly bytes trickle in, and 5 s of silence later on) with a non-zero exit and the cause in
# the error line. The cases wait out the real bounds, so they run side by side.
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_http_decode import decode_logged, make_mp3, stop  # noqa: E402

PROBE_S, FIRST_RECEIVE_S, LATER_RECEIVE_S = 30, 25, 5


class HttpDeadlineTest(unittest.TestCase):
    def test_misbehaving_servers_end_in_bounded_time_with_their_cause(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        os.environ["SONVALTRIX_REGISTRY"] = os.path.join(tmp.name, "registry.reg")
        make_mp3(os.path.join(tmp.name, "long.mp3"), 30, "-b", "128")  # 480 KB
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "http_test_server.py"), "--log",
                                   os.path.join(tmp.name, "requests.log"), "--root", tmp.name, "--deadline", "300"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, server)
        self.addCleanup(server.stdout.close)
        port, _, _, full_port = (int(p) for p in server.stdout.readline().split())
        peer = f"127.0.0.1:{port}"
        # Each resume of a stream that fell silent is answered from the first byte and falls
        # silent at the same place again.
        silent_after = "ranges=bytes,hold=120000,cut="
        cases = [
            # (label, URL, the error line or its parts, the least seconds it takes)
            ("silent", f"http://{peer}/silent/x.mp3", f"{peer} gave no answer within {FIRST_RECEIVE_S} s.",
             FIRST_RECEIVE_S),
            ("a byte a second", f"http://{peer}/drip=1000/long.mp3",
             f"{peer} gave no complete answer head within {FIRST_RECEIVE_S} s.", FIRST_RECEIVE_S),
            ("a full listen queue", f"http://127.0.0.1:{full_port}/x.mp3",
             f"The connection to 127.0.0.1:{full_port} was not answered within {FIRST_RECEIVE_S} s.",
             FIRST_RECEIVE_S),
            # A good head, then the body (and each look-ahead's) a byte a second: Open's read and
            # each look-ahead have the first-receive bound as a whole.
            ("a body a byte a second", f"http://{peer}/range,dripbody=1000/long.mp3",
             (f"{peer} sent ", f" within {FIRST_RECEIVE_S} s."), FIRST_RECEIVE_S),
            ("silent after the head", f"http://{peer}/{silent_after}0/long.mp3",
             f"{peer} sent no body bytes within {FIRST_RECEIVE_S} s.", FIRST_RECEIVE_S),
            ("silent after 10000 bytes", f"http://{peer}/{silent_after}10000/long.mp3",
             f"{peer} sent only 10000 bytes of the stream within {FIRST_RECEIVE_S} s.", FIRST_RECEIVE_S),
            # Enough for Open, which ends its read short; then 5 s of silence, and resumes that
            # fall silent at the same byte.
            ("silent after 20000 bytes", f"http://{peer}/{silent_after}20000/long.mp3",
             f"{peer} fell silent for {LATER_RECEIVE_S} s after the byte 20000.",
             FIRST_RECEIVE_S + 2 * LATER_RECEIVE_S),
            ("silent after 300000 bytes", f"http://{peer}/{silent_after}300000/long.mp3",
             f"{peer} fell silent for {LATER_RECEIVE_S} s after the byte 300000.", 3 * LATER_RECEIVE_S),
        ]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            results = list(pool.map(lambda case: decode_logged(case[1], timeout=120), cases))
        for (label, url, cause, least), (code, pcm, errors, took) in zip(cases, results):
            self.assertNotEqual(code, 0, label)
            for part in (cause,) if isinstance(cause, str) else cause:
                self.assertIn(part, errors, label)
            self.assertNotIn("check no other program", errors, label)
            if "cut=" not in url:
                self.assertEqual(pcm, b"", label)
            # The probe and the stream's own bound, and not much more.
            self.assertGreaterEqual(took, least, label)
            self.assertLess(took, PROBE_S + FIRST_RECEIVE_S + 10, label)


if __name__ == "__main__":
    unittest.main()
