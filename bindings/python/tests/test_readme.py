"""The README's Python example, run as it stands there in a fresh interpreter."""

import email
import email.policy
import os
import re
import subprocess
import unittest

import corvelin
from tests import support

USER, PASSWORD, ADDRESS = "ann", "example pass", "ann@example.test"
# The file the example writes before it attaches it.
REPORT = b"quarter,revenue\nQ3,1200\n"


def readme_blocks():
    """The ```python blocks of the README's Python section, in order."""
    text = (support.REPOSITORY / "README.md").read_text(encoding="utf-8")
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def pop3_registered():
    try:
        corvelin.release(corvelin.Dispatch("Corvelin.POP3"))
    except corvelin.ComError:
        return False
    return True


def setUpModule():
    support.register_component()


class ReadmeExampleTest(unittest.TestCase):
    def setUp(self):
        self.send, self.retrieve = readme_blocks()
        self.directory = support.temporary_directory("readme")
        self.smtp_server = support.SmtpServer(self.directory / "server", USER, PASSWORD)
        self.addCleanup(self.smtp_server.stop)

    def run_example(self, code, **settings):
        environment = dict(
            os.environ,
            PYTHONPATH=str(support.PACKAGE_SOURCE),
            MAIL_HOST="127.0.0.1",
            MAIL_ADDRESS=ADDRESS,
            MAIL_USER=USER,
            MAIL_PASSWORD=PASSWORD,
            SMTP_PORT=str(self.smtp_server.port),
            **settings,
        )
        done = subprocess.run(
            [support.SYSTEM_PYTHON, "-c", code],
            cwd=self.directory,
            env=environment,
            capture_output=True,
            text=True,
            timeout=60,
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def test_the_send_half_delivers_the_message_with_its_attachment(self):
        output = self.run_example(self.send)
        self.assertEqual(output, ["sent to 127.0.0.1"])
        [(raw, envelope)] = self.smtp_server.deliveries()
        self.assertEqual(envelope["login"], USER)
        self.assertEqual(envelope["to"], [ADDRESS])
        received = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertEqual(received["subject"], "Quarterly report – Grüße")
        [attachment] = received.iter_attachments()
        self.assertEqual(attachment.get_filename(), "report.csv")
        self.assertEqual(attachment.get_payload(decode=True), REPORT)

    def test_the_whole_example_sends_retrieves_and_saves_the_attachment(self):
        compile(self.send + self.retrieve, "README.md", "exec")
        if not pop3_registered():
            self.skipTest("waits for the POP3 object: Corvelin.POP3 is not registered")
        pop3_server = support.Pop3Server(self.directory / "server" / "maildir", USER, PASSWORD)
        self.addCleanup(pop3_server.stop)
        output = self.run_example(self.send + self.retrieve, POP3_PORT=str(pop3_server.port))
        self.assertEqual(len(output), 2)
        self.assertEqual(output[0], "sent to 127.0.0.1")
        self.assertRegex(
            output[1],
            r"^received: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*Ann Example.* <ann@example\.test> "
            r"Quarterly report – Grüße$",
        )
        self.assertEqual((self.directory / "received-report.csv").read_bytes(), REPORT)


if __name__ == "__main__":
    unittest.main()
