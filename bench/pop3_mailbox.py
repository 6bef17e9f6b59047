#!/usr/bin/env python3
"""The POP3 benchmark: a mailbox read from a private Dovecot by pop3_mailbox_bench (the POP3
object), bench/peers/poplib_mailbox.py and bench/peers/curl_mailbox.sh, the programs run in
turn (A B C A B C ...) on the same server, each printing "elapsed_ns=<n>".

  bench/pop3_mailbox.py BUILD_DIR [ROUNDS]

1. The whole mailbox: 200 messages of about 20 KB and three of about 5 MB (count, sizes, ids,
   every retrieval).
2. One 5 MB RETR, as throughput.
3. RETRs of 12.5, 25 and 50 MB through the POP3 object: time per byte and peak memory (the
   largest resident size of the process) against the message's size, and curl's time for the
   same message (its whole run: connection, login and RETR).

Prints the median of each program and the ratios against the goals.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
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
    def __init__(self, directory):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(SERVER), str(directory), "--user", USER, "--password",
             PASSWORD, "--seconds", "1800"],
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


def large_retrs(command, port, sizes, peer=None):
    """Median time and peak memory of each size's RETR; beside peer's median time when given."""
    for number, size in enumerate(sizes, 1):
        arguments = ["127.0.0.1", port, USER, PASSWORD, str(number)]
        results = [run(command + arguments) for _ in range(3)]
        ns = statistics.median(r[0] for r in results)
        peak = max(r[1] for r in results) * 1024
        line = ("  %5.1f MB: %7.3f s, %6.2f ns/byte, peak %6.1f MB = %.2f x the message"
                % (size / 1e6, ns / 1e9, ns / size, peak / 1e6, peak / size))
        if peer is not None:
            peer_ns = statistics.median(run(peer + arguments)[0] for _ in range(3))
            line += "; curl %7.3f s, time / curl's = %.2f" % (peer_ns / 1e9, ns / peer_ns)
        print(line)


def main():
    if sys.argv[1] == "--write":
        write_mailbox(Path(sys.argv[2]), [int(s) for s in sys.argv[3:]])
        return
    build = Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    corvelin = [str(build / "bin" / "pop3_mailbox_bench")]
    programs = [
        ("corvelin", corvelin),
        ("client", corvelin + ["--client"]),
        ("poplib", ["/usr/bin/python3", str(HERE / "peers" / "poplib_mailbox.py")]),
        ("curl", ["bash", str(HERE / "peers" / "curl_mailbox.sh")]),
    ]
    with tempfile.TemporaryDirectory(prefix="corvelin-pop3-bench-") as work:
        os.chmod(work, 0o755)  # the server's unprivileged processes pass through it
        whole = Path(work) / "whole"
        write_in_child(whole, [20000] * 200 + [5000000] * 3)
        server = Dovecot(whole)
        login = ["127.0.0.1", server.port, USER, PASSWORD]
        try:
            medians = alternate(programs, login, rounds)
            print("whole mailbox (200 x 20 KB, 3 x 5 MB), median of %d:" % rounds)
            for name, ns in medians.items():
                print("  %-8s %8.3f s" % (name, ns / 1e9))
            print("  corvelin / curl = %.2f (goal <= 0.8); the client alone / curl = %.2f"
                  % (medians["corvelin"] / medians["curl"], medians["client"] / medians["curl"]))
            retr = alternate(programs, login + ["201"], rounds)
            size = (whole / "home" / USER / "maildir" / "cur")
            big = sorted(size.iterdir())[200].stat().st_size
            print("one 5 MB RETR (%d bytes), median of %d:" % (big, rounds))
            for name, ns in retr.items():
                print("  %-8s %8.1f MB/s" % (name, big / (ns / 1e9) / 1e6))
            print("  corvelin: goal >= 300 MB/s")
        finally:
            server.stop()
        large = Path(work) / "large"
        sizes = [12500000, 25000000, 50000000]
        write_in_child(large, sizes)
        server = Dovecot(large)
        try:
            curl = ["bash", str(HERE / "peers" / "curl_mailbox.sh")]
            for title, command in (("the POP3 object", corvelin),
                                   ("the client alone", corvelin + ["--client"])):
                print("large RETRs through %s (median time, peak memory):" % title)
                large_retrs(command, server.port, sizes, curl if command == corvelin else None)
            print("  goal: linear time (ns/byte flat), peak <= 3 x the message, "
                  "50 MB in <= 1.5 x curl's time (curl's run whole, login included)")
        finally:
            server.stop()



if __name__ == "__main__":
    main()
