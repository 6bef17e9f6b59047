"""register() and unregister() for the current user's registry."""

import os
import unittest

import corvelin
from corvelin import _runtime
from tests import support


class RegistrationTest(unittest.TestCase):
    def setUp(self):
        # A registry of this test's own, so that the other tests' registration stays.
        saved = os.environ["CORVELIN_REGISTRY"]
        self.addCleanup(os.environ.__setitem__, "CORVELIN_REGISTRY", saved)
        self.registry = support.temporary_directory("registration") / "registry"
        os.environ["CORVELIN_REGISTRY"] = str(self.registry)

    def assertCreation(self, works):
        for progid in ("Corvelin.Message", "Corvelin.SMTP.1"):
            with self.subTest(progid=progid, works=works):
                if works:
                    corvelin.release(corvelin.Dispatch(progid))
                else:
                    with self.assertRaises(corvelin.ComError) as caught:
                        corvelin.Dispatch(progid)
                    self.assertEqual(caught.exception.hresult, corvelin.CO_E_CLASSSTRING)

    def test_register_and_unregister_the_installed_component(self):
        self.assertCreation(works=False)
        path = corvelin.register()
        self.assertEqual(path, str(_runtime.find_library(_runtime.COMPONENT_LIBRARY)))
        self.assertIn(path, self.registry.read_text())
        self.assertCreation(works=True)
        self.assertEqual(corvelin.unregister(), path)
        self.assertCreation(works=False)

    def test_a_library_given_by_a_relative_path_is_registered_by_its_full_path(self):
        library = _runtime.find_library(_runtime.COMPONENT_LIBRARY)
        relative = os.path.relpath(library)
        self.assertEqual(corvelin.register(relative), str(library))
        self.assertCreation(works=True)

    def test_what_is_no_component_library_is_refused(self):
        cases = [
            ("missing file", str(support.WORK / "absent" / "libcorvelin.so")),
            ("library without entry points", str(_runtime.find_library(_runtime.RUNTIME_LIBRARY))),
        ]
        for name, path in cases:
            with self.subTest(name):
                with self.assertRaises(OSError):
                    corvelin.register(path)
        self.assertFalse(self.registry.exists())


if __name__ == "__main__":
    unittest.main()
