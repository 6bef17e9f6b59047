"""A delivered message read back into a Message (PutRaw) and its attachments saved."""

import datetime
import unittest

import corvelin
from tests import support
from tests.test_dates import FIXED_ZONE


def setUpModule():
    support.register_component()


class ReceivingTest(unittest.TestCase):
    def setUp(self):
        self.directory = support.temporary_directory("receiving")
        zone = support.local_time_zone(FIXED_ZONE)
        zone.__enter__()
        self.addCleanup(zone.__exit__, None, None, None)
        self.server = support.SmtpServer(self.directory / "server")
        self.addCleanup(self.server.stop)

    def deliver(self, files, **properties):
        msg, smtp = corvelin.Dispatch("Corvelin.Message"), corvelin.Dispatch("Corvelin.SMTP")
        with msg, smtp:
            msg.Sender = "Sam Sender <sam@example.test>"
            msg.Recipients = "ann@example.test"
            for name, value in properties.items():
                setattr(msg, name, value)
            for name, data in files.items():
                (self.directory / name).write_bytes(data)
                msg.AddAttachment(str(self.directory / name))
            smtp.ServerAddr = "127.0.0.1"
            smtp.ServerPort = self.server.port
            smtp.Send(msg)
        [(raw, _)] = self.server.deliveries()
        return raw.decode("ascii")  # the transfer form is 7-bit text

    def test_a_delivered_message_parses_and_its_attachments_save_byte_for_byte(self):
        files = {"every-byte.bin": bytes(range(256)) * 16, "notes.txt": b"one\r\ntwo\r\n"}
        sent_date = datetime.datetime(2024, 7, 1, 12, 30, 15)
        subject = "Grüße, 你好 \U0001F4E8"
        raw = self.deliver(
            files, CharSet="utf-8", Subject=subject, Text="Hello Ann\r\n", Date=sent_date
        )
        with corvelin.Dispatch("Corvelin.Message") as received:
            received.PutRaw(raw)
            self.assertEqual(received.Subject, subject)
            self.assertIn("sam@example.test", received.Sender)
            self.assertEqual(received.Date, sent_date)
            self.assertIn("Hello Ann", received.Text)
            self.assertEqual(received.GetAttachmentCount(), len(files))
            # The attachments of a received message come in the order of its text.
            for index, (name, data) in enumerate(files.items()):
                with self.subTest(name):
                    self.assertEqual(received.GetAttachmentName(index), name)
                    self.assertEqual(received.GetAttachmentSize(index), len(data))
                    saved = self.directory / ("saved-" + name)
                    received.SaveAttachment(index, str(saved))
                    self.assertEqual(saved.read_bytes(), data)


if __name__ == "__main__":
    unittest.main()
