#!/usr/bin/env python3
"""smtplib_send HOST PORT MESSAGES MESSAGE-FILE [session]

Python's smtplib: MESSAGES sends of the message in MESSAGE-FILE to two recipients, each on its own
connection (connect, EHLO, MAIL, RCPT, DATA, QUIT), after five to warm up; with "session", all of
them with sendmail over one connection.
Prints "elapsed_ns=<n>"."""
import smtplib
import sys
import time

RECIPIENTS = ["ann@example.test", "bob@example.test"]


def send_many(host, port, message, count, session):
    if session:
        with smtplib.SMTP(host, port, timeout=10) as client:
            for _ in range(count):
                client.sendmail("sender@example.test", RECIPIENTS, message)
        return
    for _ in range(count):
        with smtplib.SMTP(host, port, timeout=10) as client:
            client.sendmail("sender@example.test", RECIPIENTS, message)


def main():
    session = sys.argv[5:] == ["session"]
    if len(sys.argv) != 5 and not session:
        sys.exit("usage: smtplib_send HOST PORT MESSAGES MESSAGE-FILE [session]")
    host, port, count, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(path, "rb") as f:
        message = f.read()
    send_many(host, port, message, 5, session)
    start = time.monotonic_ns()
    send_many(host, port, message, count, session)
    print(f"elapsed_ns={time.monotonic_ns() - start}")


main()
