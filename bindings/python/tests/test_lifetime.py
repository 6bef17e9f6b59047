"""References are released deterministically: by `with`, by release(), or when the last Python
reference goes; the module's own count of open objects (DllCanUnloadNow) shows what is left."""

import threading
import unittest

import corvelin
from tests import support

CYCLES = 1000


def setUpModule():
    support.register_component()


class LifetimeTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(support.module_can_unload(), "an earlier test left objects open")

    def test_a_thousand_create_and_release_cycles_leave_no_object_open(self):
        with support.refusing_port() as port:
            for cycle in range(CYCLES):
                if cycle % 2:
                    msg = corvelin.Dispatch("Corvelin.Message")
                    smtp = corvelin.Dispatch("Corvelin.SMTP")
                    with msg, smtp:
                        self.exercise(msg, smtp, port, cycle)
                else:
                    # No `with`: dropping the last reference releases the object at once.
                    msg = corvelin.Dispatch("Corvelin.Message")
                    smtp = corvelin.Dispatch("Corvelin.SMTP")
                    self.exercise(msg, smtp, port, cycle)
                    self.assertFalse(support.module_can_unload())
                    del msg, smtp
                self.assertTrue(
                    support.module_can_unload(), "cycle %d left an object open" % cycle
                )

    def exercise(self, msg, smtp, port, cycle):
        msg.Subject = "cycle %d" % cycle
        msg.Sender = "sam@example.test"
        msg.Recipients = "ann@example.test"
        msg.GetRaw()
        smtp.ServerAddr = "127.0.0.1"
        smtp.ServerPort = port
        try:
            smtp.Send(msg)  # refused at once: the failure path runs too
        except corvelin.ComError as error:
            self.assertEqual(error.hresult, corvelin.DISP_E_EXCEPTION)
        else:
            self.fail("a send to a closed port succeeded")

    def test_passing_an_object_keeps_no_reference_of_it(self):
        msg, smtp = corvelin.Dispatch("Corvelin.Message"), corvelin.Dispatch("Corvelin.SMTP")
        with msg, smtp:
            before = support.reference_count(msg)
            smtp.ServerAddr = "mail.invalid"
            with self.assertRaises(corvelin.ComError):
                smtp.Send(msg)
            with self.assertRaises(corvelin.ComError):
                msg.Subject = msg  # refused by the conversion
            self.assertEqual(support.reference_count(msg), before)
            self.assertEqual(before, 1)

    def test_released_objects_refuse_further_use(self):
        msg = corvelin.Dispatch("Corvelin.Message")
        with msg as entered:
            self.assertIs(entered, msg)
        self.assertTrue(support.module_can_unload())
        self.assertIn("released", repr(msg))
        for use in (lambda: msg.Subject, lambda: msg.GetRaw(), lambda: setattr(msg, "Text", "x")):
            with self.assertRaisesRegex(ValueError, "released"):
                use()
        corvelin.release(msg)  # again: nothing happens
        with corvelin.Dispatch("Corvelin.SMTP") as smtp:
            with self.assertRaisesRegex(ValueError, "released"):
                smtp.Send(msg)


class ThreadsTest(unittest.TestCase):
    def run_in_thread(self, work):
        failures = []

        def guarded():
            try:
                work()
            except BaseException as error:  # noqa: B902 (reported to the test's thread)
                failures.append(error)

        thread = threading.Thread(target=guarded)
        thread.start()
        thread.join(support.DEADLINE)
        self.assertFalse(thread.is_alive())
        return failures

    def test_objects_answer_only_their_own_thread(self):
        with corvelin.Dispatch("Corvelin.Message") as msg:
            failures = self.run_in_thread(lambda: msg.Subject)
            self.assertEqual(len(failures), 1)
            self.assertIsInstance(failures[0], corvelin.ComError)
            self.assertEqual(failures[0].hresult, corvelin.RPC_E_WRONG_THREAD)
            failures = self.run_in_thread(lambda: corvelin.release(msg))
            self.assertEqual(failures[0].hresult, corvelin.RPC_E_WRONG_THREAD)
            msg.Subject = "still usable here"

    def test_a_reference_dropped_elsewhere_is_released_by_its_owner(self):
        held = [corvelin.Dispatch("Corvelin.Message")]
        self.assertEqual(self.run_in_thread(held.clear), [])  # the last reference goes there
        self.assertFalse(support.module_can_unload(), "released on the wrong thread")
        with corvelin.Dispatch("Corvelin.SMTP"):
            pass  # the owner's next call releases what was left for it
        self.assertTrue(support.module_can_unload())

    def test_objects_of_an_ended_thread_are_released_wherever_they_go(self):
        made = []
        failures = self.run_in_thread(lambda: made.append(corvelin.Dispatch("Corvelin.Message")))
        self.assertEqual(failures, [])
        self.assertFalse(support.module_can_unload())
        made.clear()
        self.assertTrue(support.module_can_unload())


if __name__ == "__main__":
    unittest.main()
