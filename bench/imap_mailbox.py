#!/usr/bin/env python3
"""The IMAP benchmark: a mailbox of bench/mailbox_bench.py (200 messages of about 22 KB and
three of about 5 MB) in the INBOX of a private Dovecot IMAP, read by imap_mailbox_bench (the
IMAP object, and with --client the IMAP client alone), bench/peers/imaplib_mailbox.py and
bench/peers/curl_imap_mailbox.sh, the programs run in turn (A B C A B C ...) on the same server,
each printing "elapsed_ns=<n>".

  bench/imap_mailbox.py BUILD_DIR [ROUNDS]

1. The whole mailbox: select, search ALL, fetch every message.
2. One 5 MB message, as throughput.

Prints the median of each program and the ratios against the goals.
"""
import os
import sys
import tempfile
from pathlib import Path

from mailbox_bench import (HERE, PASSWORD, USER, Dovecot, alternate, big_message_size,
                           write_in_child)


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
        write_in_child(whole, [22000] * 200 + [5000000] * 3)
        server = Dovecot(whole, "imap")
        login = ["127.0.0.1", server.port, USER, PASSWORD]
        try:
            medians = alternate(programs, login, rounds)
            print("whole mailbox (200 x 22 KB, 3 x 5 MB), median of %d:" % rounds)
            for name, ns in medians.items():
                print("  %-8s %8.3f s" % (name, ns / 1e9))
            for name in ("corvelin", "client"):
                print("  %s / curl = %.2f (goal <= 0.8); %s / imaplib = %.2f (goal <= 0.5)"
                      % (name, medians[name] / medians["curl"], name,
                         medians[name] / medians["imaplib"]))
            one = alternate(programs, login + ["201"], rounds)
            big = big_message_size(whole)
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
