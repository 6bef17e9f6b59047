#!/usr/bin/env python3
"""What the POP3 and IMAP mailbox benchmarks (bench/pop3_mailbox.py, bench/imap_mailbox.py)
share, so that their figures are taken the same way: the messages of the mailbox, a private
Dovecot serving it (tests/support/dovecot_server.py), one timed run of a program and the
alternation of the programs (A B C A B C ...), each run printing "elapsed_ns=<n>".

  bench/mailbox_bench.py --write DIRECTORY SIZE...

writes a mailbox of messages of about those sizes, as bench/servers/dovecot.sh serves it.
"""
import os
import random
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SERVER = HERE.parent / "tests" / "support" / "dovecot_server.py"
USER, PASSWORD = "bench", "bench pass"


def message(size, seed):
    """A MIME message of about size bytes (LF line ends): a text part with a few lines that
    begin with a period, and a base64 attachment that makes up the rest."""
    rng = random.Random(seed)
    text = "\n".join(
        ("." if i % 9 == 0 else "") + "line %d of the text part, with words to read" % i
        for i in range(40))
    payload_lines = max(1, (size - 1500) // 77)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    line = "".join(rng.choice(alphabet) for _ in range(76))
    body = "\n".join(line[i % 76:] + line[:i % 76] for i in range(payload_lines))
    return (
        "From: Sam Sender <sam@example.test>\nTo: %s@example.test\n"
        "Subject: Message %d\nDate: Thu, 26 Jun 2003 10:00:00 +0000\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b%d\"\n\n"
        "--b%d\nContent-Type: text/plain; charset=us-ascii\n\n%s\n"
        "--b%d\nContent-Type: application/octet-stream; name=\"data%d.bin\"\n"
        "Content-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"data%d.bin\"\n\n%s\n--b%d--\n"
        % (USER, seed, seed, seed, text, seed, seed, seed, body, seed)
    ).encode()


def write_mailbox(directory, sizes):
    cur = directory / "home" / USER / "maildir" / "cur"
    cur.mkdir(parents=True, exist_ok=True)
    for number, size in enumerate(sizes, 1):
        data = message(size, number)
        crlf = len(data) + data.count(b"\n")
        name = "%d.M%dP1.bench,S=%d,W=%d:2,S" % (1700000000 + number, number, len(data), crlf)
        (cur / name).write_bytes(data)


class Dovecot:
    """A private Dovecot serving the mailbox in directory over service ("pop3" or "imap")."""

    def __init__(self, directory, service="pop3"):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(SERVER), str(directory), "--service", service, "--user",
             USER, "--password", PASSWORD, "--seconds", "1800"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != "PORT":
            raise SystemExit("dovecot did not start: %r" % words)
        self.port = words[1]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(30)


def run(command):
    """elapsed ns and peak resident kilobytes of one run."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    if status != 0 or not output.startswith("elapsed_ns="):
        raise SystemExit("%s failed: %r" % (command[0], output))
    return int(output.split("=")[1]), usage.ru_maxrss


def alternate(programs, arguments, rounds):
    """{name: [elapsed ns]} with the programs run in turn, after one warm-up run each."""
    times = {name: [] for name, _ in programs}
    for round_ in range(rounds + 1):
        for name, command in programs:
            elapsed, _ = run(command + arguments)
            if round_ > 0:
                times[name].append(elapsed)
    return {name: statistics.median(values) for name, values in times.items()}


def write_in_child(directory, sizes):
    """Writes the mailbox from a child process, so that this process stays small: a child's
    peak resident size counts the memory of the process it was forked from."""
    subprocess.run([sys.executable, __file__, "--write", str(directory)] + [str(s) for s in sizes],
                   check=True)


def big_message_size(directory):
    """The size of the mailbox's 201st message, the first of the large ones."""
    cur = directory / "home" / USER / "maildir" / "cur"
    return sorted(cur.iterdir())[200].stat().st_size


if __name__ == "__main__" and sys.argv[1:2] == ["--write"]:
    write_mailbox(Path(sys.argv[2]), [int(s) for s in sys.argv[3:]])
