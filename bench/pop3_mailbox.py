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
import statistics
import sys
import tempfile
from pathlib import Path

from mailbox_bench import (HERE, PASSWORD, USER, Dovecot, alternate, big_message_size, run,
                           write_in_child)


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
            big = big_message_size(whole)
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
