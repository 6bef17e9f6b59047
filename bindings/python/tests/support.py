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


@contextlib.contextmanager
def refusing_port():
    """A loopback port that refuses every connection for the time of the `with`: a socket
    bound at a port the kernel picks and never listening holds it, so that no other program
    can take the number meanwhile."""
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        yield holder.getsockname()[1]


class ServerScript:
    """A real server run by one of the C++ tests' scripts (tests/support/*.py) with the system's
    Python: it prints "PORT <n>" once it serves and stops when its standard input closes."""

    def __init__(self, script, arguments, name):
        self.process = subprocess.Popen(
            [SYSTEM_PYTHON, str(REPOSITORY / "tests" / "support" / script)] + arguments,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        try:
            self.port = self._read_port(name)
        except BaseException:
            self.stop()
            raise

    def _read_port(self, name):
        with selectors.DefaultSelector() as selector:
            selector.register(self.process.stdout, selectors.EVENT_READ)
            if not selector.select(DEADLINE):
                raise RuntimeError("the %s printed no port within %s s" % (name, DEADLINE))
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != "PORT":
            raise RuntimeError("the %s did not start: %r" % (name, words))
        return int(words[1])

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


class SmtpServer(ServerScript):
    """aiosmtpd on 127.0.0.1, delivering into a Maildir under `directory` and checking the
    login when a user and password are given."""

    def __init__(self, directory, user=None, password=None):
        self.directory = Path(directory)
        arguments = [str(directory), "--seconds", "120"]
        if user is not None:
            arguments += ["--user", user, "--password", password]
        super().__init__("smtp_server.py", arguments, "SMTP server")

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


class Pop3Server:
    """A POP3 server (RFC 1939) on 127.0.0.1 over the messages of a Maildir's new/ folder, for
    one user: USER, PASS, STAT, LIST, UIDL, RETR, TOP, DELE, RSET, NOOP and QUIT. Connections
    are served one after the other until stop(); every wait is bounded by DEADLINE."""

    def __init__(self, maildir, user, password):
        self.maildir = Path(maildir)
        self.user, self.password = user, password
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopped.set()
        self.thread.join(DEADLINE)
        self.listener.close()

    def _serve(self):
        while not self.stopped.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            with connection, connection.makefile("rb") as reader:
                connection.settimeout(DEADLINE)
                try:
                    _Pop3Session(self, connection, reader).run()
                except OSError:
                    pass  # the client went away

    def messages(self):
        return sorted((self.maildir / "new").iterdir())


class _Pop3Session:
    def __init__(self, server, connection, reader):
        self.server, self.connection, self.reader = server, connection, reader
        self.user = None
        self.messages = None  # [path] once logged in
        self.deleted = set()

    def reply(self, text, lines=None):
        data = text + "\r\n"
        if lines is not None:
            # RFC 1939 section 3: lines starting with the termination octet are byte-stuffed.
            stuffed = ("." + line if line.startswith(".") else line for line in lines)
            data += "".join(line + "\r\n" for line in stuffed)
            data += ".\r\n"
        self.connection.sendall(data.encode("latin-1"))

    def run(self):
        self.reply("+OK corvelin test POP3 ready")
        while True:
            line = self.reader.readline()
            if not line:
                return
            command, _, argument = line.decode("latin-1").rstrip("\r\n").partition(" ")
            if not self.dispatch(command.upper(), argument):
                return

    def dispatch(self, command, argument):
        if command == "QUIT":
            for number in self.deleted:
                self.messages[number - 1].unlink()
            self.reply("+OK bye")
            return False
        if self.messages is None:
            self.authorize(command, argument)
        else:
            self.transact(command, argument)
        return True

    def authorize(self, command, argument):
        server = self.server
        if command == "USER":
            self.user = argument
            self.reply("+OK send PASS")
        elif command == "PASS" and (self.user, argument) == (server.user, server.password):
            self.messages = self.server.messages()
            self.reply("+OK %d messages" % len(self.messages))
        else:
            self.reply("-ERR authentication failed")

    def lines(self, number):
        return self.messages[number - 1].read_bytes().decode("latin-1").split("\r\n")[:-1]

    def live(self):
        return [n for n in range(1, len(self.messages) + 1) if n not in self.deleted]

    def size(self, number):
        return self.messages[number - 1].stat().st_size

    def transact(self, command, argument):
        words = argument.split()
        number = int(words[0]) if words and words[0].isdigit() else None
        if number is not None and number not in self.live():
            self.reply("-ERR no such message")
        elif command == "STAT":
            self.reply("+OK %d %d" % (len(self.live()), sum(self.size(n) for n in self.live())))
        elif command in ("LIST", "UIDL"):
            value = self.size if command == "LIST" else (lambda n: self.messages[n - 1].name)
            if number is not None:
                self.reply("+OK %d %s" % (number, value(number)))
            else:
                self.reply("+OK", ["%d %s" % (n, value(n)) for n in self.live()])
        elif command == "RETR" and number is not None:
            self.reply("+OK %d octets" % self.size(number), self.lines(number))
        elif command == "TOP" and number is not None and len(words) == 2:
            lines = self.lines(number)
            end = lines.index("") if "" in lines else len(lines)
            self.reply("+OK", lines[: end + 1 + int(words[1])])
        elif command == "DELE" and number is not None:
            self.deleted.add(number)
            self.reply("+OK deleted")
        elif command == "RSET":
            self.deleted.clear()
            self.reply("+OK")
        elif command == "NOOP":
            self.reply("+OK")
        else:
            self.reply("-ERR unknown command")
