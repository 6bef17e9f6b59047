"""Objects driven by name: members from the type description, names, conversions."""

import ctypes
import datetime
import inspect
import threading
import typing
import unittest

import pydoc

import corvelin
from corvelin import _runtime, _typeinfo
from tests import support

MESSAGE_MEMBERS = {
    "Sender", "Recipients", "Text", "GetRaw", "Subject", "GetRef", "ReplyTo", "TextHTML",
    "AddAttachment", "RequestReadConfirm", "RecipientsCC", "RecipientsBCC", "PriorityLevel",
    "AddCustomHeader", "Date", "PutRaw", "GetAttachmentCount", "GetAttachmentName",
    "SaveAttachment", "GetHeader", "GetAttachmentSize", "CharSet", "CharsetDecode", "GetSize",
    "SaveToFile", "LoadFromFile", "GetOriginalHeader", "ClearAttachment", "ClearAllAttachments",
}  # fmt: skip
SMTP_MEMBERS = {
    "ServerAddr", "ServerPort", "Send", "Username", "Password", "LastCommandResponse",
    "TimeoutMS", "LoginMethod", "GetMX", "GetMXIP",
}  # fmt: skip
TRANSPORT_MEMBERS = {"Security", "VerifyServer", "CAFile", "TLSInfo"}
LOGIN_MEMBERS = {"Mechanism", "AccessToken", "AllowPlainText", "MechanismUsed", "LoginResponse"}
SESSION_MEMBERS = {"UseEHLO", "ServerExtensions", "LastResponse", "Open", "Deliver", "Close"}
TRACE_MEMBERS = {"TraceEnabled", "Trace"}
ENVELOPE_MEMBERS = {"EnvelopeFrom", "EnvelopeRecipients", "SendAsLoaded"}


def answered_members(obj):
    """The member names of every interface of the object's type library that it answers."""
    pointer = obj._interface()
    info = ctypes.c_void_p()
    hr = _runtime.call(
        pointer, 4, _runtime.HRESULT, (ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p),
        0, 0, ctypes.byref(info),
    )  # fmt: skip
    assert hr >= 0
    try:
        interfaces = _typeinfo.library_interfaces(info.value)
    finally:
        _runtime.release(info.value)
    names = set()
    for interface in interfaces:
        hr, answered = _runtime.query_interface(pointer, _runtime.GUID.parse(interface.iid))
        if hr >= 0 and answered:
            _runtime.release(answered)
            names |= {member.name for member in interface.members}
    return names


def setUpModule():
    support.register_component()


class MembersTest(unittest.TestCase):
    def setUp(self):
        self.msg = corvelin.Dispatch("Corvelin.Message")
        self.smtp = corvelin.Dispatch("Corvelin.SMTP")

    def tearDown(self):
        corvelin.release(self.msg)
        corvelin.release(self.smtp)

    def test_dir_lists_exactly_the_members_of_the_interfaces_the_object_answers(self):
        self.assertLessEqual(MESSAGE_MEMBERS, set(dir(self.msg)))
        smtp_members = (
            SMTP_MEMBERS | TRANSPORT_MEMBERS | LOGIN_MEMBERS | SESSION_MEMBERS | TRACE_MEMBERS
        )
        self.assertEqual(set(dir(self.smtp)), smtp_members | ENVELOPE_MEMBERS)
        for obj in (self.msg, self.smtp):
            self.assertEqual(set(dir(obj)), answered_members(obj))

    def test_members_of_further_interfaces_work_by_name_and_show_in_help(self):
        pop3 = corvelin.Dispatch("Corvelin.POP3")
        imap = corvelin.Dispatch("Corvelin.IMAP")
        with pop3, imap:
            for obj in (self.smtp, pop3, imap):
                with self.subTest(type(obj).__name__):
                    self.assertLessEqual(TRANSPORT_MEMBERS, set(dir(obj)))
                    obj.Security = 1
                    self.assertEqual(obj.Security, 1)
                    obj.VerifyServer = False
                    self.assertFalse(obj.VerifyServer)
                    obj.cafile = "/etc/ssl/certs/ca-certificates.crt"
                    self.assertEqual(obj.CAFile, "/etc/ssl/certs/ca-certificates.crt")
                    self.assertEqual(obj.TLSInfo, "")
                    page = pydoc.render_doc(obj, renderer=pydoc.plaintext)
                    for name in TRANSPORT_MEMBERS:
                        self.assertIn(name, page)
                    self.assertIn("Transport security", page)
                    # The login interface: a known name in any case, read back upper case; an
                    # unknown one refused; the token never read back.
                    obj.Mechanism = "scram-sha-256"
                    self.assertEqual(obj.Mechanism, "SCRAM-SHA-256")
                    with self.assertRaises(corvelin.ComError) as refused:
                        obj.Mechanism = "GSSAPI"
                    self.assertEqual(refused.exception.hresult, corvelin.E_INVALIDARG)
                    self.assertEqual(obj.Mechanism, "SCRAM-SHA-256")
                    obj.AccessToken = "ya29.token"
                    self.assertEqual(obj.AccessToken, "")

    def test_properties_and_methods_follow_the_member_kinds(self):
        cls = type(self.msg)
        self.assertIsInstance(cls.Subject, property)
        self.assertTrue(inspect.isfunction(cls.GetRaw))
        self.msg.Subject = "by name"
        self.msg.Sender = "sam@example.test"
        self.assertIn("Subject: by name\r\n", self.msg.GetRaw())
        # TimeoutMS has its getter and setter apart in the vtable; one property has both.
        self.smtp.TimeoutMS = 1234
        self.assertEqual(self.smtp.TimeoutMS, 1234)
        with self.assertRaisesRegex(AttributeError, "LastCommandResponse"):
            self.smtp.LastCommandResponse = "250 ok"
        with self.assertRaises(AttributeError):
            self.msg.GetRaw = "a method is no property"

    def test_docstrings_and_hints_come_from_the_type_library(self):
        message_class, smtp_class = type(self.msg), type(self.smtp)
        self.assertEqual(message_class.__name__, "IMessage")
        self.assertTrue(message_class.__doc__.startswith("IMessage Interface"))
        self.assertEqual(message_class.Subject.__doc__, "Subject of the message")
        # The getter's help string, where the setter has its own.
        self.assertEqual(message_class.CharSet.__doc__, "Character set name")
        self.assertEqual(smtp_class.Send.__doc__, "Sends a message")
        self.assertEqual(
            str(inspect.signature(self.msg.SaveAttachment)), "(Index: int, FilePath: str) -> None"
        )
        # The hint is the primary interface's class, which the object's class extends with the
        # members of its further interfaces.
        self.assertTrue(issubclass(message_class, typing.get_type_hints(smtp_class.Send)["msg"]))
        hints = typing.get_type_hints(message_class)
        self.assertIs(hints["Date"], datetime.datetime)
        self.assertIs(hints["Subject"], str)
        self.assertIs(hints["PriorityLevel"], corvelin.constants(self.msg)._MessagePriorityLevel)
        login_hint = typing.get_type_hints(smtp_class)["LoginMethod"]
        self.assertIs(login_hint, corvelin.constants(self.smtp)._SMTPLoginMethod)

    def test_unknown_names_raise_attribute_error_naming_close_matches(self):
        cases = [
            ("Subjet", ["Subject"]),
            ("GetRaww", ["GetRaw"]),
            ("RecipientCC", ["RecipientsCC"]),
            ("Frobnicate", []),
        ]
        for name, matches in cases:
            for action in ("read", "write"):
                with self.subTest(name=name, action=action):
                    with self.assertRaises(AttributeError) as caught:
                        if action == "read":
                            getattr(self.msg, name)
                        else:
                            setattr(self.msg, name, "x")
                    text = str(caught.exception)
                    self.assertIn(repr(name), text)
                    for match in matches:
                        self.assertIn(repr(match), text)
                    if not matches:
                        self.assertNotIn("did you mean", text)
        self.assertEqual(set(dir(self.msg)), answered_members(self.msg))

    def test_names_ignore_case_like_automation_names(self):
        self.msg.subject = "lower case"
        self.assertEqual(self.msg.SUBJECT, "lower case")
        self.msg.SENDER = "sam@example.test"
        self.assertIn("Subject: lower case\r\n", self.msg.getraw())

    def test_arguments_bind_by_position_or_keyword(self):
        self.msg.AddCustomHeader(HeaderLine="X-First: 1")
        self.msg.AddCustomHeader("X-Second: 2")
        header = self.msg.GetHeader()
        self.assertIn("X-First: 1\r\n", header)
        self.assertIn("X-Second: 2\r\n", header)
        with self.assertRaises(TypeError):
            self.msg.AddCustomHeader()
        with self.assertRaises(TypeError):
            self.msg.GetRaw("no arguments")
        with self.assertRaises(TypeError):
            self.msg.AddCustomHeader(Header="X-Wrong: name")


class ConversionsTest(unittest.TestCase):
    def setUp(self):
        self.msg = corvelin.Dispatch("Corvelin.Message")

    def tearDown(self):
        corvelin.release(self.msg)

    TEXTS = [
        ("empty", ""),
        ("ascii", "Quarterly report"),
        ("latin", "Grüße aus Köln"),
        ("cjk", "你好，世界"),
        ("astral", "mail \U0001F4E8 and \U0001F600"),
        ("embedded zero", "before\0after"),
        ("long", "x" * 100000),
    ]

    def test_any_unicode_text_round_trips(self):
        for name, text in self.TEXTS:
            with self.subTest(name):
                self.msg.Subject = text
                self.assertEqual(self.msg.Subject, text)

    def test_each_thread_gets_utf8_text(self):
        # The code page belongs to the calling thread: a new thread must be set up too.
        results = []

        def work():
            with corvelin.Dispatch("Corvelin.Message") as msg:
                msg.Subject = "你好 \U0001F4E8"
                results.append(msg.Subject)

        thread = threading.Thread(target=work)
        thread.start()
        thread.join(support.DEADLINE)
        self.assertEqual(results, ["你好 \U0001F4E8"])

    def test_numbers_booleans_enumerations_and_none(self):
        levels = corvelin.constants(self.msg)._MessagePriorityLevel
        self.msg.PriorityLevel = levels.High
        self.assertIs(self.msg.PriorityLevel, levels.High)
        self.msg.PriorityLevel = 4
        self.assertIs(self.msg.PriorityLevel, levels.Low)
        self.msg.PriorityLevel = 0  # no level of the enumeration: stays a number
        self.assertEqual(type(self.msg.PriorityLevel), int)
        self.msg.RequestReadConfirm = True  # an automation True is -1
        self.assertEqual(self.msg.RequestReadConfirm, -1)
        self.msg.Subject = 42
        self.assertEqual(self.msg.Subject, "42")
        self.msg.Subject = None
        self.assertEqual(self.msg.Subject, "")
        self.msg.RequestReadConfirm = None
        self.assertEqual(self.msg.RequestReadConfirm, 0)
        self.assertEqual(type(self.msg.GetSize()), int)

    def test_values_the_member_cannot_take_raise(self):
        cases = [
            ("text for a number", "RequestReadConfirm", "yes", corvelin.DISP_E_TYPEMISMATCH),
            ("number too large", "RequestReadConfirm", 2**40, corvelin.DISP_E_OVERFLOW),
            ("object for text", "Subject", "object", corvelin.DISP_E_TYPEMISMATCH),
        ]
        for name, member, value, code in cases:
            with self.subTest(name):
                if value == "object":
                    value = self.msg
                with self.assertRaises(corvelin.ComError) as caught:
                    setattr(self.msg, member, value)
                self.assertEqual(caught.exception.hresult, code)
                self.assertEqual(caught.exception.argerror, 0)
        with self.assertRaises(corvelin.ComError) as caught:
            self.msg.SaveAttachment("first", "/tmp/unused")
        self.assertEqual(caught.exception.hresult, corvelin.DISP_E_TYPEMISMATCH)
        self.assertEqual(caught.exception.argerror, 0)  # Index, the first argument

    def test_python_values_without_an_automation_form_raise_before_the_call(self):
        for name, value, error in [
            ("bytes", b"raw", TypeError),
            ("list", ["a"], TypeError),
            ("beyond 64 bits", 2**70, OverflowError),
        ]:
            with self.subTest(name):
                with self.assertRaises(error):
                    self.msg.Subject = value
        self.assertEqual(self.msg.Subject, "")


if __name__ == "__main__":
    unittest.main()
