"""The package installs with pip from Debian's setuptools (no index) and, once installed, finds
the libraries without CORVELIN_LIBRARY_PATH: next to the package, or in its prefix's lib/."""

import importlib.util
import os
import shutil
import subprocess
import unittest

from corvelin import _runtime
from tests import support

# Run by the installed package: registers the component it finds, drives a Message and tells
# where the package and the platform library came from.
PROBE = """
import corvelin
from corvelin import _runtime
corvelin.register()
with corvelin.Dispatch("Corvelin.Message") as msg:
    msg.Subject = "installed \\u2713"
    assert msg.Subject == "installed \\u2713", msg.Subject
print(corvelin.__file__)
print(_runtime.find_library(_runtime.RUNTIME_LIBRARY))
"""


def setUpModule():
    if importlib.util.find_spec("pip") is None:
        raise unittest.SkipTest("pip is not installed (Debian's python3-pip)")


class PackagingTest(unittest.TestCase):
    def setUp(self):
        self.work = support.temporary_directory("packaging")
        # pip builds inside the source folder; a copy keeps the checkout clean.
        self.source = self.work / "source"
        shutil.copytree(
            support.PACKAGE_SOURCE,
            self.source,
            ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"),
        )

    def run_quietly(self, *command):
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def pip_install(self, *options, python=None):
        """Installs the copy with the system's pip (into the environment of `python` when
        given), offline and with the setuptools that is there."""
        into = ["--python", python] if python is not None else []
        self.run_quietly(
            support.SYSTEM_PYTHON, "-m", "pip", *into, "install", "--no-build-isolation",
            "--no-index", "--no-deps", "--disable-pip-version-check", "--quiet", *options,
            str(self.source),
        )  # fmt: skip

    def link_libraries(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        for name in (_runtime.RUNTIME_LIBRARY, _runtime.COMPONENT_LIBRARY):
            (folder / name).symlink_to(_runtime.find_library(name))

    def probe(self, python, path=None):
        environment = {
            name: value
            for name, value in os.environ.items()
            if name not in ("CORVELIN_LIBRARY_PATH", "PYTHONPATH")
        }
        environment["CORVELIN_REGISTRY"] = str(self.work / "registry")
        if path is not None:
            environment["PYTHONPATH"] = str(path)
        done = subprocess.run(
            [python, "-c", PROBE],
            cwd=self.work,
            env=environment,
            capture_output=True,
            text=True,
            timeout=60,
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def test_installed_into_a_folder_finds_the_libraries_next_to_the_package(self):
        target = self.work / "target"
        self.pip_install("--target", str(target))
        self.assertTrue((target / "corvelin" / "py.typed").is_file())
        self.assertFalse((target / "tests").exists())
        self.link_libraries(target / "corvelin")
        package, library = self.probe(support.SYSTEM_PYTHON, target)
        self.assertEqual(package, str(target / "corvelin" / "__init__.py"))
        self.assertEqual(library, str(target / "corvelin" / _runtime.RUNTIME_LIBRARY))

    def test_installed_into_a_virtual_environment_finds_the_libraries_in_its_lib(self):
        prefix = self.work / "venv"
        venv = [support.SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", "--without-pip"]
        self.run_quietly(*venv, str(prefix))
        python = str(prefix / "bin" / "python")
        self.pip_install(python=python)
        self.link_libraries(prefix / "lib")
        package, library = self.probe(python)
        self.assertTrue(package.startswith(str(prefix / "lib")), package)
        self.assertEqual(library, str(prefix / "lib" / _runtime.RUNTIME_LIBRARY))


if __name__ == "__main__":
    unittest.main()
