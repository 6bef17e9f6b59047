#!/usr/bin/env python3
"""Python's imaplib reading the mailbox, as the peer of imap_mailbox_bench:

  imaplib_mailbox.py HOST PORT USER PASSWORD [UID]

Without UID: log in, SELECT INBOX, UID SEARCH ALL and UID FETCH (BODY.PEEK[]) of every UID,
LOGOUT. With UID: only that message's fetch is timed. Prints "elapsed_ns=<nanoseconds>" as its
only output.
"""
import imaplib
import sys
import time


def fetch(imap, uid):
    status, data = imap.uid("FETCH", uid, "(BODY.PEEK[])")
    if status != "OK" or not data or not isinstance(data[0], tuple) or not data[0][1]:
        sys.exit("imaplib_mailbox: message %s is missing" % uid)


def main():
    host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    start = time.perf_counter_ns()
    imap = imaplib.IMAP4(host, port, timeout=30)
    imap.login(user, password)
    imap.select("INBOX")
    if len(sys.argv) == 6:
        start = time.perf_counter_ns()
        fetch(imap, sys.argv[5])
        end = time.perf_counter_ns()
    else:
        _, data = imap.uid("SEARCH", None, "ALL")
        for uid in data[0].split():
            fetch(imap, uid.decode())
        imap.logout()
        end = time.perf_counter_ns()
    print("elapsed_ns=%d" % (end - start))


if __name__ == "__main__":
    main()
