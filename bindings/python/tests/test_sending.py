"""Composing and sending through a real SMTP server (aiosmtpd), as a script does."""

import unittest

import corvelin
from tests import support

USER, PASSWORD = "bob", "s3cret pass"


def setUpModule():
    support.register_component()


class SendingTest(unittest.TestCase):
    def setUp(self):
        self.directory = support.temporary_directory("sending")
        self.server = support.SmtpServer(self.directory / "server", USER, PASSWORD)
        self.addCleanup(self.server.stop)
        self.smtp = corvelin.Dispatch("Corvelin.SMTP")
        self.addCleanup(corvelin.release, self.smtp)
        self.smtp.ServerAddr = "127.0.0.1"
        self.smtp.ServerPort = self.server.port
        self.smtp.TimeoutMS = 10000

    def compose(self, **properties):
        msg = corvelin.Dispatch("Corvelin.Message")
        self.addCleanup(corvelin.release, msg)
        msg.Sender = "Sam Sender <sam@example.test>"
        msg.Recipients = "Ann <ann@example.test>; bob@example.test"
        msg.RecipientsBCC = "archive@example.test"
        for name, value in properties.items():
            setattr(msg, name, value)
        return msg

    def test_login_methods_against_the_servers_own_checks(self):
        methods = corvelin.constants(self.smtp)
        msg = self.compose(Subject="logged in", Text="Hello after login\r\n")
        self.smtp.Username = USER
        for method in (methods.CramMD5Method, methods.AuthLoginMethod):
            with self.subTest(method.name):
                self.smtp.LoginMethod = method
                self.smtp.Password = PASSWORD
                self.smtp.Send(msg)
                self.assertTrue(self.smtp.LastCommandResponse.startswith("221"))
                self.smtp.Password = "wrong"
                with self.assertRaises(corvelin.ComError) as caught:
                    self.smtp.Send(msg)
                self.assertEqual(
                    caught.exception.description,
                    "Connect / Login failed (CSMTPConnection::Connect, An unexpected HELO/EHLO "
                    "response was received)",
                )
        deliveries = self.server.deliveries()
        self.assertEqual(len(deliveries), 2)
        for raw, envelope in deliveries:
            self.assertEqual(envelope["login"], USER)
            self.assertEqual(
                envelope["to"], ["ann@example.test", "bob@example.test", "archive@example.test"]
            )
            self.assertEqual(raw.decode(), msg.GetRaw() + "\r\n")

    def test_unicode_text_arrives_in_the_messages_charset(self):
        subject = "Grüße, 你好 \U0001F4E8"
        text = "Zürich — 東京\r\nzweite Zeile \U0001F600\r\n"
        html = "<p>Grüße — <b>你好</b></p>"
        msg = self.compose(CharSet="utf-8", Subject=subject, Text=text, TextHTML=html)
        self.smtp.Send(msg)
        [received] = self.server.parsed()
        self.assertEqual(received["subject"], subject)
        parts = {
            part.get_content_type(): part.get_content()
            for part in received.walk()
            if not part.is_multipart()
        }
        self.assertEqual(parts["text/plain"], text)
        self.assertEqual(parts["text/html"], html)

    def test_attachments_arrive_byte_for_byte(self):
        files = {
            "every-byte.bin": bytes(range(256)) * 40,
            "notes.txt": b"first line\r\nno final line break",
            "empty.dat": b"",
        }
        for name, data in files.items():
            (self.directory / name).write_bytes(data)
        msg = self.compose(Subject="attachments", Text="see attached\r\n")
        for name in files:
            msg.AddAttachment(str(self.directory / name))
        self.assertEqual(msg.GetAttachmentCount(), len(files))
        self.assertEqual([msg.GetAttachmentName(i) for i in range(len(files))], list(files))
        self.smtp.Send(msg)
        [received] = self.server.parsed()
        arrived = {
            part.get_filename(): part.get_payload(decode=True)
            for part in received.iter_attachments()
        }
        self.assertEqual(arrived, files)

    def test_a_session_delivers_several_messages_over_one_connection(self):
        self.smtp.UseEHLO = True
        self.smtp.Open()
        self.assertIn("SIZE 33554432", self.smtp.ServerExtensions.split("\r\n"))
        subjects = ["first", "Grüße", "third"]
        for subject in subjects:
            msg = self.compose(CharSet="utf-8", Subject=subject, Text="body\r\n")
            if subject == "third":
                msg.TextHTML = "<p>multipart</p>"
            self.smtp.Deliver(msg)
        self.assertTrue(self.smtp.LastResponse.startswith("250 OK delivered"))
        self.smtp.Close()
        self.assertTrue(self.smtp.LastResponse.startswith("221"))
        deliveries = self.server.deliveries()
        self.assertEqual(len({envelope["peer_port"] for _, envelope in deliveries}), 1)
        for raw, envelope in deliveries:
            self.assertIn("SIZE=%d" % len(raw), envelope["mail_options"])
        self.assertEqual([received["subject"] for received in self.server.parsed()], subjects)
        with self.assertRaises(corvelin.ComError) as caught:
            self.smtp.Deliver(self.compose(Text="after Close"))
        self.assertEqual(
            caught.exception.description, "Deliver needs an open session: call Open first"
        )


if __name__ == "__main__":
    unittest.main()
