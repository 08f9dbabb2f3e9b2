# Servers that never answer in time: a decode through the module still ends within its bounds (the
# playlist probe's 30 s as a whole, then the stream's 25 s for its connect or its head, however
# slowly bytes trickle in) with a non-zero exit and the cause in the error line. The cases wait out
# the real bounds, so they run side by side.
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_http_decode import FIXTURES, decode_logged, stop  # noqa: E402

PROBE_S, FIRST_RECEIVE_S = 30, 25


class HttpDeadlineTest(unittest.TestCase):
    def test_misbehaving_servers_end_in_bounded_time_with_their_cause(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        os.environ["SONVALTRIX_REGISTRY"] = os.path.join(tmp.name, "registry.reg")
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "http_test_server.py"), "--log",
                                   os.path.join(tmp.name, "requests.log"), "--root", FIXTURES, "--deadline", "300"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, server)
        self.addCleanup(server.stdout.close)
        port, _, _, full_port = (int(p) for p in server.stdout.readline().split())
        peer = f"127.0.0.1:{port}"
        cases = [
            # (label, URL, the error line)
            ("silent", f"http://{peer}/silent/x.mp3", f"{peer} gave no answer within {FIRST_RECEIVE_S} s."),
            ("a byte a second", f"http://{peer}/drip=1000/lame_cbr128.mp3",
             f"{peer} gave no complete answer head within {FIRST_RECEIVE_S} s."),
            ("a full listen queue", f"http://127.0.0.1:{full_port}/x.mp3",
             f"The connection to 127.0.0.1:{full_port} was not answered within {FIRST_RECEIVE_S} s."),
        ]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            results = list(pool.map(lambda case: decode_logged(case[1], timeout=120), cases))
        for (label, url, cause), (code, pcm, errors, took) in zip(cases, results):
            self.assertNotEqual(code, 0, label)
            self.assertEqual(pcm, b"", label)
            self.assertIn(cause, errors, label)
            self.assertNotIn("check no other program", errors, label)
            # The probe and the stream's own bound, and not much more.
            self.assertGreaterEqual(took, FIRST_RECEIVE_S, label)
            self.assertLess(took, PROBE_S + FIRST_RECEIVE_S + 10, label)


if __name__ == "__main__":
    unittest.main()
