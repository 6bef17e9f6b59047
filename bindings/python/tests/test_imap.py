"""Corvelin.IMAP from Python against a private Dovecot IMAP (tests/support/dovecot_server.py):
a message stored, found by a search beyond ASCII, read back whole, flagged and moved."""

import shutil
import tempfile
import unittest

import corvelin
from tests import support

PASSWORD = "pop pass"


def setUpModule():
    support.register_component()


def dovecot_imap(directory):
    return support.ServerScript(
        "dovecot_server.py",
        [str(directory), "--service", "imap", "--password", PASSWORD, "--seconds", "120"],
        "Dovecot IMAP server")


class ImapTest(unittest.TestCase):
    def setUp(self):
        # A folder of its own under the system's temporary folder: Dovecot's unprivileged
        # processes must pass through every folder above it, which the tests' own folder bars.
        directory = tempfile.mkdtemp(prefix="corvelin-imap-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        self.server = dovecot_imap(directory)
        self.addCleanup(self.server.stop)

    def connect(self, password=PASSWORD):
        imap = corvelin.Dispatch("Corvelin.IMAP")
        imap.ServerAddr = "127.0.0.1"
        imap.ServerPort = self.server.port
        imap.Username = "ann"
        imap.Password = password
        imap.Timeout = 10000
        imap.Connect()
        return imap

    def test_stores_finds_reads_flags_and_moves(self):
        subject = "Grüße, 你好"
        with corvelin.Dispatch("Corvelin.Message") as msg, self.connect() as imap:
            msg.CharSet = "utf-8"
            msg.Sender = "ann@example.test"
            msg.Recipients = "bob@example.test"
            msg.Subject = subject
            msg.Text = "Hello\r\n"
            imap.Append("INBOX", msg, "")
            self.assertEqual(imap.SelectMailbox("INBOX"), 1)
            self.assertEqual(imap.Search('SUBJECT "你好"'), 1)
            uid = imap.GetSearchResult(0)
            with imap.Retrieve(uid) as received:
                self.assertEqual(received.Subject, subject)
                self.assertEqual(received.GetRaw(), msg.GetRaw())
            imap.SetFlags(uid, "\\Flagged", True)
            self.assertIn("\\Flagged", imap.GetFlags(uid))
            imap.Move(uid, "Archive")
            self.assertEqual(imap.GetMessageCount(), 0)
            self.assertEqual(imap.SelectMailbox("Archive"), 1)
            imap.Disconnect()

    def test_a_refused_login_raises_with_the_servers_reply(self):
        with self.assertRaises(corvelin.ComError) as raised:
            self.connect("wrong")
        self.assertIn("Connect failed! A0001 NO", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
