#!/usr/bin/env python3
"""Python's email package reading the corpus of bench/make_parse_inputs.py, as the peer of
parse_bench: every message parsed (message_from_bytes), its header properties read, and every
part decoded (get_payload(decode=True)).

  python_parse.py CORPUS

Reads all messages once to warm up, then times one more reading of all of them and prints
"elapsed_ns=<nanoseconds>" as its only output.
"""
import email
import sys
import time

FIELDS = ("From", "Subject", "Reply-To", "To", "Cc", "Bcc", "X-Priority", "Date")


def split_corpus(data):
    messages = []
    pos = 0
    while pos < len(data):
        line_end = data.index(b"\n", pos)
        length = int(data[pos:line_end])
        messages.append(data[line_end + 1:line_end + 1 + length])
        pos = line_end + 1 + length
    return messages


def read_message(raw):
    message = email.message_from_bytes(raw)
    total = 0
    for name in FIELDS:
        value = message.get(name)
        total += len(str(value)) if value is not None else 0
    for part in message.walk():
        if part.is_multipart():
            continue
        total += len(part.get_filename() or "")
        payload = part.get_payload(decode=True)
        total += len(payload) if payload else 0
    return total


def read_all(messages):
    return sum(read_message(m) for m in messages)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        messages = split_corpus(f.read())
    read_all(messages)
    start = time.perf_counter_ns()
    read_all(messages)
    print("elapsed_ns=%d" % (time.perf_counter_ns() - start))


if __name__ == "__main__":
    main()
