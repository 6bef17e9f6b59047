#!/usr/bin/env python3
"""binascii_codec base64-encode|base64-decode|qp-encode FILE ROUNDS

Python's binascii on the inputs that bench-codec gives Corvelin's: base64 in 76-column lines (57
bytes a line, as base64.encodebytes takes them), base64 decoding, quoted-printable encoding. One
round warms up, then ROUNDS rounds are timed. Prints "elapsed_ns=<n>"."""
import binascii
import sys
import time


def encode_lines(data):
    return b"".join(binascii.b2a_base64(data[i:i + 57]) for i in range(0, len(data), 57))


MODES = {
    "base64-encode": encode_lines,
    "base64-decode": binascii.a2b_base64,
    "qp-encode": binascii.b2a_qp,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in MODES:
        sys.exit("usage: binascii_codec base64-encode|base64-decode|qp-encode FILE ROUNDS")
    convert, rounds = MODES[sys.argv[1]], int(sys.argv[3])
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    convert(data)
    start = time.monotonic_ns()
    for _ in range(rounds):
        produced = len(convert(data))
    elapsed = time.monotonic_ns() - start
    print(f"{sys.argv[1]}: {produced} bytes", file=sys.stderr)
    print(f"elapsed_ns={elapsed}")


main()
