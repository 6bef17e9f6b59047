"""What the binding's tests share: a private registry with the component registered into it,
the module's count of open objects, a local time zone, and the servers: the real SMTP server of
the C++ tests (aiosmtpd through tests/support/smtp_server.py) and a scripted one for failures.

Importing this module points CORVELIN_REGISTRY at a fresh file, so no test ever touches the
user's own registry. The libraries come from CORVELIN_LIBRARY_PATH (the build's lib folder).
"""

import atexit
import contextlib
import ctypes
import email
import email.policy
import json
import os
import selectors
import shutil
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import corvelin
from corvelin import _runtime

REPOSITORY = Path(__file__).resolve().parents[3]
PACKAGE_SOURCE = Path(__file__).resolve().parents[1]
SMTP_SERVER_SCRIPT = REPOSITORY / "tests" / "support" / "smtp_server.py"
# The interpreter the Debian server packages (aiosmtpd) belong to.
SYSTEM_PYTHON = "/usr/bin/python3"
DEADLINE = 20.0  # seconds: the bound of every wait on a server

WORK = Path(tempfile.mkdtemp(prefix="corvelin-python-tests-"))
atexit.register(shutil.rmtree, WORK, ignore_errors=True)
os.environ["CORVELIN_REGISTRY"] = str(WORK / "registry")

_registered = False


def register_component():
    """Registers the build's libcorvelin.so into the private registry (once)."""
    global _registered
    if not _registered:
        corvelin.register()
        _registered = True


def temporary_directory(name):
    path = Path(tempfile.mkdtemp(prefix=name + "-", dir=WORK))
    return path


_module = None


def module_can_unload():
    """True when the component module answers DllCanUnloadNow with S_OK: no object of it is
    alive and no factory is locked. This is the module's own count of open objects."""
    global _module
    if _module is None:
        _module = ctypes.CDLL(str(_runtime.find_library(_runtime.COMPONENT_LIBRARY)))
        _module.DllCanUnloadNow.restype = ctypes.c_int32
    return _module.DllCanUnloadNow() == 0


def reference_count(obj):
    """The object's current reference count, read through AddRef and Release."""
    pointer = obj._interface()
    _runtime.add_ref(pointer)
    return _runtime.release(pointer)


@contextlib.contextmanager
def local_time_zone(rule):
    """Makes `rule` (a POSIX TZ text) the process's local time zone, for Python and the
    component alike (both read it through the C library)."""
    saved = os.environ.get("TZ")
    os.environ["TZ"] = rule
    time.tzset()
    try:
        yield
    finally:
        if saved is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = saved
        time.tzset()


def closed_port():
    """A loopback port nobody listens on (bound, then closed)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SmtpServer:
    """aiosmtpd on 127.0.0.1, delivering into a Maildir under `directory` and checking the
    login when a user and password are given."""

    def __init__(self, directory, user=None, password=None):
        self.directory = Path(directory)
        arguments = [SYSTEM_PYTHON, str(SMTP_SERVER_SCRIPT), str(directory), "--seconds", "120"]
        if user is not None:
            arguments += ["--user", user, "--password", password]
        self.process = subprocess.Popen(
            arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        try:
            self.port = self._read_port()
        except BaseException:
            self.stop()
            raise

    def _read_port(self):
        with selectors.DefaultSelector() as selector:
            selector.register(self.process.stdout, selectors.EVENT_READ)
            if not selector.select(DEADLINE):
                raise RuntimeError("the SMTP server printed no port within %s s" % DEADLINE)
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != "PORT":
            raise RuntimeError("the SMTP server did not start: %r" % words)
        return int(words[1])

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()

    def deliveries(self):
        """[(raw bytes, envelope dict)] of the delivered messages, in delivery order."""
        found = []
        for path in sorted((self.directory / "maildir" / "new").iterdir()):
            record = self.directory / "envelopes" / (path.name + ".json")
            envelope = json.loads(record.read_text())
            found.append((path.read_bytes(), envelope))
        return found

    def parsed(self):
        """The delivered messages parsed by Python's email package."""
        return [
            email.message_from_bytes(raw, policy=email.policy.default)
            for raw, _ in self.deliveries()
        ]


class ScriptedServer:
    """One SMTP connection on 127.0.0.1 that follows a script of steps:

        ("send", text)    writes text (a reply, CR LF included);
        ("expect", line)  reads one line and notes a problem when it is not `line` plus CR LF;
                          a line ending in "*" matches every line that starts with the rest;
        ("data",)         reads the message through its end-of-data line.

    After the script it reads until the client closes. `finish()` returns everything the
    client sent. Every wait is bounded by DEADLINE.
    """

    def __init__(self, script):
        self.script = script
        self.problems = []
        self.transcript = b""
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(DEADLINE)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            connection, _ = self.listener.accept()
        except OSError as error:
            self.problems.append("no connection: %s" % error)
            return
        with connection, connection.makefile("rb") as reader:
            connection.settimeout(DEADLINE)
            try:
                for step in self.script:
                    self._step(step, connection, reader)
                self.transcript += reader.read()
            except OSError as error:
                self.problems.append("connection failed: %s" % error)

    def _step(self, step, connection, reader):
        if step[0] == "send":
            connection.sendall(step[1].encode())
        elif step[0] == "expect":
            line = reader.readline()
            self.transcript += line
            expected = step[1]
            text = line.decode("latin-1")
            matches = (
                text.startswith(expected[:-1]) and text.endswith("\r\n")
                if expected.endswith("*")
                else text == expected + "\r\n"
            )
            if not matches:
                self.problems.append("expected %r, got %r" % (expected, text))
        elif step[0] == "data":
            while True:
                line = reader.readline()
                self.transcript += line
                if line in (b".\r\n", b""):
                    break

    def finish(self):
        self.thread.join(DEADLINE)
        self.listener.close()
        return self.transcript.decode("latin-1")
