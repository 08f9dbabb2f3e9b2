"""A test case with its own scratch directory and its own registry store, removed afterwards."""
import os
import subprocess
import tempfile
import unittest


def clear_wine_registry():
    """Under Wine the module reads the prefix's one registry, not a store file: a test starts and
    ends without the module's options there."""
    if os.environ.get("SONVALTRIX_UNDER_WINE"):
        subprocess.run(["wine", "reg", "delete", r"HKCU\Software\Brennowick\Sonvaltrix", "/f"], capture_output=True)


class ScratchTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        os.environ["SONVALTRIX_REGISTRY"] = os.path.join(self.tmp.name, "registry.reg")
        clear_wine_registry()

    def tearDown(self):
        clear_wine_registry()
        self.tmp.cleanup()

    def scratch(self, name):
        return os.path.join(self.tmp.name, name)
