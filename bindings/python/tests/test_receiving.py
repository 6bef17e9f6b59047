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



EIGHT_BIT_TEXTS = (
    "From: =?koi8-r?B?8NLJ18XU?= <ivan@example.test>\r\n"
    "Subject: =?iso-8859-1?Q?caf=E9?= =?shift_jis?B?grGC8YLJgr+CzQ==?=\r\n"
    "Content-Type: text/plain; charset=koi8-r\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "8NLJ18XU\r\n"
)


class ReceivedTextTest(unittest.TestCase):
    def test_texts_come_converted_from_their_own_charsets(self):
        with corvelin.Dispatch("Corvelin.Message") as received:
            received.PutRaw(EIGHT_BIT_TEXTS)
            self.assertEqual(received.Subject, "caf\u00e9\u3053\u3093\u306b\u3061\u306f")
            self.assertEqual(received.Sender, '"\u041f\u0440\u0438\u0432\u0435\u0442" '
                                              "<ivan@example.test>")
            self.assertEqual(received.Text, "\u041f\u0440\u0438\u0432\u0435\u0442")
            self.assertEqual(received.CharSet, "koi8-r")


if __name__ == "__main__":
    unittest.main()
