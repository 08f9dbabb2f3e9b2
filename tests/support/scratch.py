"""A test case with its own scratch directory and its own registry store, removed afterwards."""
import os
import tempfile
import unittest


class ScratchTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        os.environ["SONVALTRIX_REGISTRY"] = os.path.join(self.tmp.name, "registry.reg")

    def tearDown(self):
        self.tmp.cleanup()

    def scratch(self, name):
        return os.path.join(self.tmp.name, name)
