#!/usr/bin/env python3
"""make_inputs DIRECTORY

Writes the inputs of the side-by-side cases, the same on every machine and every run (fixed
seeds): attachment.bin (10 MiB of pseudo-random bytes), attachment.b64 (its base64 in 76-column
lines with CR LF), text.txt (10 MiB of prose in CR LF lines with some Latin-1 letters, "=" signs
and periods at line starts) and message.eml (a message of 2,400 bytes)."""
import base64
import os
import random
import sys

MIB = 1024 * 1024


def attachment(rng):
    return rng.randbytes(10 * MIB)


def prose(rng, size):
    words = ["mail", "message", "caf\xe9", "a=b", "the", "quoted", "text", "stra\xdfe",
             "and", "line", "of", "printable", "\xfcber", "words", "to", "fill"]
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(6, 14)))
        if rng.random() < 0.05:
            line = "." + line
        lines.append(line)
        total += len(line) + 2
    return ("\r\n".join(lines) + "\r\n").encode("iso-8859-1")[:size]


def message():
    head = ("From: Bench Sender <sender@example.test>\r\n"
            "To: Ann Reader <ann@example.test>, bob@example.test\r\n"
            "Subject: Side by side\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=iso-8859-1\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n")
    body = ""
    line = 0
    while len(head) + len(body) < 2400 - 80:
        body += f"Line {line} of the side-by-side message, plain words to fill the body up.\r\n"
        line += 1
    body += "x" * (2400 - len(head) - len(body) - 2) + "\r\n"
    return (head + body).encode("ascii")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_inputs DIRECTORY")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    data = attachment(random.Random(1))
    files = {
        "attachment.bin": data,
        "attachment.b64": base64.encodebytes(data).replace(b"\n", b"\r\n"),
        "text.txt": prose(random.Random(2), 10 * MIB),
        "message.eml": message(),
    }
    for name, contents in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(contents)


main()
