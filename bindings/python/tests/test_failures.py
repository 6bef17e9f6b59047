"""Every failure reaches Python as a ComError with the component's own description and source."""

import base64
import ctypes
import unittest

import corvelin
from tests import support

GREETED = [("send", "220 ready\r\n"), ("expect", "HELO *"), ("send", "250 hello\r\n")]
ENVELOPE = [
    ("expect", "MAIL FROM:<sam@example.test>"),
    ("send", "250 ok\r\n"),
    ("expect", "RCPT TO:<ann@example.test>"),
    ("send", "250 ok\r\n"),
]
QUIT = [("expect", "QUIT"), ("send", "221 bye\r\n")]
LOGIN = [
    ("send", "220 ready\r\n"),
    ("expect", "EHLO *"),
    ("send", "250-corvelin.test\r\n250 AUTH LOGIN\r\n"),
    ("expect", "AUTH LOGIN"),
    ("send", "334 VXNlcm5hbWU6\r\n"),
    ("expect", base64.b64encode(b"bob").decode()),
    ("send", "334 UGFzc3dvcmQ6\r\n"),
    ("expect", base64.b64encode(b"wrong").decode()),
    ("send", "535 5.7.8 credentials rejected\r\n"),
]
CONNECT_FAILED = "Connect / Login failed (CSMTPConnection::"

# name, server script, login, the description Send reports.
SEND_FAILURES = [
    (
        "greeting refused",
        [("send", "554 no service here\r\n")] + QUIT,
        False,
        CONNECT_FAILED + "Connect, An unexpected SMTP login response was received)",
    ),
    (
        "HELO refused",
        [("send", "220 ready\r\n"), ("expect", "HELO *"), ("send", "501 who are you\r\n")] + QUIT,
        False,
        CONNECT_FAILED + "Connect, An unexpected HELO/EHLO response was received)",
    ),
    (
        "login rejected",
        LOGIN + QUIT,
        True,
        CONNECT_FAILED + "Connect, An unexpected HELO/EHLO response was received)",
    ),
    (
        "sender refused",
        GREETED
        + [("expect", "MAIL FROM:<sam@example.test>"), ("send", "550 sender refused\r\n")]
        + QUIT,
        False,
        "SendMessage failed.\n550 sender refused",
    ),
    (
        "recipient refused",
        GREETED
        + [("expect", "MAIL FROM:<sam@example.test>"), ("send", "250 ok\r\n")]
        + [("expect", "RCPT TO:<ann@example.test>"), ("send", "550 no such user\r\n")]
        + QUIT,
        False,
        "SendMessage failed.\n550 no such user",
    ),
    (
        "data refused",
        GREETED + ENVELOPE + [("expect", "DATA"), ("send", "554 no data today\r\n")] + QUIT,
        False,
        "SendMessage failed.\n554 no data today",
    ),
    (
        "message refused after its data",
        GREETED
        + ENVELOPE
        + [("expect", "DATA"), ("send", "354 go ahead\r\n"), ("data",)]
        + [("send", "552 message too big\r\n")]
        + QUIT,
        False,
        "SendMessage failed.\n552 message too big",
    ),
    (
        "silent server",
        [("expect", "QUIT")],
        False,
        CONNECT_FAILED
        + "Connect, An unexpected SMTP login response was received, the reply timed out)",
    ),
]


def setUpModule():
    support.register_component()


class SendFailuresTest(unittest.TestCase):
    def setUp(self):
        self.msg = corvelin.Dispatch("Corvelin.Message")
        self.msg.Sender = "sam@example.test"
        self.msg.Recipients = "ann@example.test"
        self.msg.Text = "hello"
        self.smtp = corvelin.Dispatch("Corvelin.SMTP")
        self.smtp.ServerAddr = "127.0.0.1"
        self.smtp.TimeoutMS = 500

    def tearDown(self):
        corvelin.release(self.msg)
        corvelin.release(self.smtp)

    def assertSendFails(self, description):
        with self.assertRaises(corvelin.ComError) as caught:
            self.smtp.Send(self.msg)
        error = caught.exception
        self.assertEqual(error.hresult, corvelin.DISP_E_EXCEPTION)
        self.assertEqual(error.description, description)
        self.assertEqual(error.source, "Corvelin.SMTP.1")
        self.assertIn(description, str(error))
        self.assertIn("0x80020009", str(error))
        return error

    def test_refusals_and_silence_report_the_connections_text(self):
        for name, script, login, description in SEND_FAILURES:
            with self.subTest(name):
                server = support.ScriptedServer(script)
                self.smtp.ServerPort = server.port
                if login:
                    self.smtp.LoginMethod = corvelin.constants(self.smtp).AuthLoginMethod
                    self.smtp.Username, self.smtp.Password = "bob", "wrong"
                else:
                    self.smtp.LoginMethod = corvelin.constants(self.smtp).NoLoginMethod
                self.assertSendFails(description)
                server.finish()
                self.assertEqual(server.problems, [])

    def test_unreachable_servers(self):
        with support.refusing_port() as port:
            self.smtp.ServerPort = port
            self.assertSendFails(
                CONNECT_FAILED + "Connect, Could not connect to the SMTP server 127.0.0.1 on port "
                "%d, GetLastError returns: 10061)" % port
            )
        self.smtp.ServerAddr = "mail.invalid"  # RFC 6761: never resolves
        self.smtp.ServerPort = 25
        self.assertSendFails(
            CONNECT_FAILED + "Connect, Could not connect to the SMTP server mail.invalid on port "
            "25, GetLastError returns: 10022)"
        )

    def test_a_failure_without_a_report_carries_the_members_own_code(self):
        with self.assertRaises(corvelin.ComError) as caught:
            self.smtp.Send(None)  # a null object: the member answers E_POINTER
        self.assertEqual(caught.exception.hresult, corvelin.E_POINTER)
        self.assertIsNone(caught.exception.description)
        self.assertIsNone(caught.exception.source)
        self.assertEqual(str(caught.exception), "E_POINTER 0x80004003")

    def test_an_object_of_the_wrong_interface_is_refused(self):
        with self.assertRaises(corvelin.ComError) as caught:
            self.smtp.Send(self.smtp)
        self.assertEqual(caught.exception.hresult, corvelin.DISP_E_TYPEMISMATCH)
        self.assertEqual(caught.exception.argerror, 0)


class MessageFailuresTest(unittest.TestCase):
    def setUp(self):
        self.directory = support.temporary_directory("message-failures")
        self.msg = corvelin.Dispatch("Corvelin.Message")

    def tearDown(self):
        corvelin.release(self.msg)

    def test_a_missing_attachment_carries_the_messages_description(self):
        attachment = self.directory / "notes.txt"
        attachment.write_bytes(b"notes\r\n")
        self.msg.AddAttachment(str(attachment))
        with self.assertRaises(corvelin.ComError) as caught:
            self.msg.AddAttachment(str(self.directory / "absent.txt"))
        self.assertEqual(caught.exception.hresult, corvelin.DISP_E_EXCEPTION)
        self.assertEqual(caught.exception.description, "AddAttachment error")
        self.assertEqual(caught.exception.source, "Corvelin.Message.1")
        self.assertEqual(self.msg.GetAttachmentCount(), 1)

    def test_the_error_record_is_taken_once_read(self):
        with self.assertRaises(corvelin.ComError):
            self.msg.AddAttachment(str(self.directory / "absent.txt"))
        record = ctypes.c_void_p()
        slot = corvelin._runtime.library().GetErrorInfo(0, ctypes.byref(record))
        self.assertEqual(slot, 1)  # S_FALSE: the slot is empty
        self.assertIsNone(record.value)


class CreationFailuresTest(unittest.TestCase):
    def test_unknown_and_unregistered_names(self):
        for name, progid, code in [
            ("unknown ProgID", "Corvelin.Nothing", corvelin.CO_E_CLASSSTRING),
            ("malformed class id", "{not a class id}", corvelin.CO_E_CLASSSTRING),
            (
                "unregistered class id",
                "{00000000-1111-2222-3333-444444444444}",
                corvelin.REGDB_E_CLASSNOTREG,
            ),
        ]:
            with self.subTest(name):
                with self.assertRaises(corvelin.ComError) as caught:
                    corvelin.Dispatch(progid)
                self.assertEqual(caught.exception.hresult, code)
                self.assertIn(progid, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
