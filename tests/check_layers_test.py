"""make check-layers on copies of the platform layer: the tree as it is passes; an
include that runs up README's order, a folder README does not list, and a circle of
units within one part each fail, naming what is wrong."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHECK = ROOT / "scripts" / "check-layers.py"


def check(root):
    """The check's status and what it said, on the platform folder beside README there."""
    result = subprocess.run([sys.executable, "-B", str(CHECK), str(root / "platform")],
                            capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayers(unittest.TestCase):
    def copy(self):
        """A copy of the platform layer and README, removed at the end."""
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        root = pathlib.Path(work.name)
        shutil.copytree(ROOT / "platform", root / "platform")
        shutil.copy(ROOT / "README.md", root / "README.md")
        return root

    def test_the_tree_as_it_is_passes(self):
        status, out = check(self.copy())
        self.assertEqual(status, 0, out)

    def test_what_breaks_the_order_fails(self):
        cases = [
            ("an include up the order", "src/process/Host.cpp", '#include "QtLook.h"',
             "src/process includes src/controls"),
            ("an include/ header that includes a part", "include/Graphics.h", '#include "Form.h"',
             "include includes src/window"),
            ("a folder README does not list", "src/extra/Extra.cpp", '#include "Form.h"',
             "src/extra is not in the list"),
            ("a circle within one part", "src/window/Monitors.h", '#include "Form.h"',
             "include each other in a circle"),
        ]
        for what, path, line, said in cases:
            with self.subTest(what):
                root = self.copy()
                source = root / "platform" / path
                source.parent.mkdir(parents=True, exist_ok=True)
                with open(source, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
                status, out = check(root)
                self.assertEqual(status, 1, out)
                self.assertIn(said, out)


if __name__ == "__main__":
    unittest.main()
