#!/usr/bin/env python3
"""Python's poplib reading the mailbox, as the peer of pop3_mailbox_bench:

  poplib_mailbox.py HOST PORT USER PASSWORD [MESSAGE]

Without MESSAGE: log in, STAT, LIST, UIDL and RETR of every message (the lines joined into the
message's bytes), QUIT. With MESSAGE: only that message's RETR is timed. Prints
"elapsed_ns=<nanoseconds>" as its only output.
"""
import poplib
import sys
import time


def read_all(host, port, user, password):
    pop3 = poplib.POP3(host, port, timeout=30)
    pop3.user(user)
    pop3.pass_(password)
    count, _ = pop3.stat()
    sizes = {int(n): int(s) for n, s in (line.split() for line in pop3.list()[1])}
    ids = {int(n): u for n, u in (line.split() for line in pop3.uidl()[1])}
    for number in range(1, count + 1):
        _, lines, _ = pop3.retr(number)
        text = b"\r\n".join(lines)
        if not text or sizes[number] <= 0 or not ids[number]:
            sys.exit("poplib_mailbox: message %d is missing" % number)
    pop3.quit()


def main():
    host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    # A message of 50 MB has lines far beyond poplib's default bound for one line's search.
    poplib._MAXLINE = 1 << 20
    if len(sys.argv) == 6:
        number = int(sys.argv[5])
        pop3 = poplib.POP3(host, port, timeout=30)
        pop3.user(user)
        pop3.pass_(password)
        pop3.list()
        start = time.perf_counter_ns()
        _, lines, _ = pop3.retr(number)
        b"\r\n".join(lines)
        end = time.perf_counter_ns()
        pop3.quit()
    else:
        start = time.perf_counter_ns()
        read_all(host, port, user, password)
        end = time.perf_counter_ns()
    print("elapsed_ns=%d" % (end - start))


if __name__ == "__main__":
    main()
