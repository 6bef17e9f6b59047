#!/usr/bin/env python3
"""The IMAP benchmark: the mailbox of bench/pop3_mailbox.py (200 messages of about 22 KB and
three of about 5 MB) in the INBOX of a private Dovecot IMAP, read by imap_mailbox_bench (the
IMAP object, and with --client the IMAP client alone), bench/peers/imaplib_mailbox.py and bench/peers/curl_imap_mailbox.sh, the
programs run in turn (A B C A B C ...) on the same server, each printing "elapsed_ns=<n>".

  bench/imap_mailbox.py BUILD_DIR [ROUNDS]

1. The whole mailbox: select, search ALL, fetch every message.
2. One 5 MB message, as throughput.

Prints the median of each program and the ratios against the goals.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import pop3_mailbox  # noqa: E402 (the mailbox, the server runs and the alternation)

SERVER = HERE.parent / "tests" / "support" / "dovecot_server.py"
USER, PASSWORD = pop3_mailbox.USER, pop3_mailbox.PASSWORD


class DovecotImap:
    def __init__(self, directory):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(SERVER), str(directory), "--service", "imap", "--user", USER,
             "--password", PASSWORD, "--seconds", "1800"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != "PORT":
            raise SystemExit("dovecot did not start: %r" % words)
        self.port = words[1]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(30)


def main():
    build = Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    programs = [
        ("corvelin", [str(build / "bin" / "imap_mailbox_bench")]),
        ("client", [str(build / "bin" / "imap_mailbox_bench"), "--client"]),
        ("imaplib", ["/usr/bin/python3", str(HERE / "peers" / "imaplib_mailbox.py")]),
        ("curl", ["bash", str(HERE / "peers" / "curl_imap_mailbox.sh")]),
    ]
    with tempfile.TemporaryDirectory(prefix="corvelin-imap-bench-") as work:
        os.chmod(work, 0o755)  # the server's unprivileged processes pass through it
        whole = Path(work) / "whole"
        pop3_mailbox.write_in_child(whole, [22000] * 200 + [5000000] * 3)
        server = DovecotImap(whole)
        login = ["127.0.0.1", server.port, USER, PASSWORD]
        try:
            medians = pop3_mailbox.alternate(programs, login, rounds)
            print("whole mailbox (200 x 22 KB, 3 x 5 MB), median of %d:" % rounds)
            for name, ns in medians.items():
                print("  %-8s %8.3f s" % (name, ns / 1e9))
            for name in ("corvelin", "client"):
                print("  %s / curl = %.2f (goal <= 0.8); %s / imaplib = %.2f (goal <= 0.5)"
                      % (name, medians[name] / medians["curl"], name,
                         medians[name] / medians["imaplib"]))
            one = pop3_mailbox.alternate(programs, login + ["201"], rounds)
            cur = whole / "home" / USER / "maildir" / "cur"
            big = sorted(cur.iterdir())[200].stat().st_size
            print("one 5 MB message (%d bytes), median of %d:" % (big, rounds))
            for name, ns in one.items():
                print("  %-8s %8.1f MB/s" % (name, big / (ns / 1e9) / 1e6))
            print("  corvelin / curl rate = %.2f (goal >= 0.8)" % (one["curl"] / one["corvelin"]))
            print("  (corvelin makes a Message of every message, decoding its attachment; client,"
                  " imaplib and curl only fetch the bytes)")
        finally:
            server.stop()


if __name__ == "__main__":
    main()
