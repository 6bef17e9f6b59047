#!/usr/bin/env python3
"""Writes the deterministic inputs of the MIME parse benchmarks into a directory.

Every input is a corpus: one or more messages, each preceded by its length in bytes as a
decimal number on a line of its own ("<length>\\n<message bytes>"). The parse programs
(parse_bench, bench/peers/gmime_parse, bench/peers/python_parse.py) read this format and are
run as "<program> <corpus>".

  parse-large.corpus     one ~20 MB message: text, HTML and three ~5 MB base64 attachments
  parse-small.corpus     1,000 multipart messages of ~4 KB, every second one with an attachment
  parse-linear-1mb.corpus, parse-linear-10mb.corpus, parse-linear-20mb.corpus,
  parse-linear-50mb.corpus
                         the large message's shape at 1, 10, 20 and 50 MB, for linearity

Usage: make_parse_inputs.py OUTPUT-DIRECTORY
"""
import base64
import os
import random
import sys

CRLF = b"\r\n"
WORDS = (b"mail message attachment report quarterly figures meeting agenda draft "
         b"review caf\xe9 na\xefve r\xe9sum\xe9 budget schedule").split()


def text_lines(rng, size):
    """About size bytes of text in lines of at most 72 characters, CR LF line ends."""
    out = bytearray()
    line = bytearray()
    while len(out) < size:
        word = rng.choice(WORDS)
        if len(line) + len(word) + 1 > 72:
            out += line + CRLF
            line = bytearray()
        line += (b" " if line else b"") + word
    return bytes(out + line + CRLF)


def quoted_printable(data):
    """Quoted-printable of CR LF text: 8-bit bytes and "=" escaped, lines are short already."""
    out = bytearray()
    for b in data:
        out += b"=%02X" % b if b >= 128 or b == ord("=") else bytes([b])
    return bytes(out)


def base64_lines(data):
    encoded = base64.b64encode(data)
    return b"".join(encoded[i:i + 76] + CRLF for i in range(0, len(encoded), 76))


def header(number, boundary, kind):
    return (b"From: \"Ann Example\" <ann@example.invalid>\r\n"
            b"To: bob@example.invalid, \"Carol\" <carol@example.invalid>\r\n"
            b"Cc: dave@example.invalid\r\n"
            b"Subject: =?iso-8859-1?Q?Report_n=B0" + str(number).encode() + b"?=\r\n"
            b"Date: Thu, 26 Jun 2003 10:00:00 +0200\r\n"
            b"Message-ID: <" + str(number).encode() + b"@example.invalid>\r\n"
            b"X-Priority: 3 (Normal)\r\n"
            b"MIME-Version: 1.0\r\n"
            b"Content-Type: multipart/" + kind + b"; boundary=\"" + boundary + b"\"\r\n\r\n")


def part(boundary, headers, body):
    return b"--" + boundary + CRLF + headers + CRLF + body


def message(rng, number, text_size, attachments):
    """A multipart/mixed message: an alternative part (plain and HTML), then the attachments."""
    outer = b"=_outer_" + str(number).encode()
    inner = b"=_inner_" + str(number).encode()
    plain = text_lines(rng, text_size)
    html = b"<html><body><p>" + plain.replace(CRLF, b"</p>\r\n<p>") + b"</p></body></html>\r\n"
    alternative = (b"Content-Type: multipart/alternative; boundary=\"" + inner + b"\"\r\n\r\n" +
                   part(inner, b"Content-Type: text/plain; charset=iso-8859-1\r\n"
                        b"Content-Transfer-Encoding: quoted-printable\r\n", quoted_printable(plain)) +
                   part(inner, b"Content-Type: text/html; charset=iso-8859-1\r\n"
                        b"Content-Transfer-Encoding: quoted-printable\r\n", quoted_printable(html)) +
                   b"--" + inner + b"--\r\n")
    body = b"This is a multi-part message in MIME format.\r\n" + b"--" + outer + CRLF + alternative
    for index, size in enumerate(attachments):
        name = b"file%d.bin" % index
        body += part(outer, b"Content-Type: application/octet-stream; name=\"" + name + b"\"\r\n"
                     b"Content-Transfer-Encoding: base64\r\n"
                     b"Content-Disposition: attachment; filename=\"" + name + b"\"\r\n",
                     base64_lines(rng.randbytes(size)))
    return header(number, outer, b"mixed") + body + b"--" + outer + b"--\r\n"


def large(rng, total):
    """The large message's shape scaled to about total bytes: 3 attachments, 5% text."""
    attachment = int(total * 0.95 / 3 * 3 / 4)
    return message(rng, 0, int(total * 0.05 / 4), [attachment] * 3)


def write(path, messages):
    with open(path, "wb") as f:
        for m in messages:
            f.write(b"%d\n" % len(m))
            f.write(m)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    mb = 1 << 20
    write(os.path.join(out, "parse-large.corpus"), [large(random.Random(1), 20 * mb)])
    rng = random.Random(2)
    write(os.path.join(out, "parse-small.corpus"),
          [message(rng, n, 650, [1200]) if n % 2 else message(rng, n, 1350, [])
           for n in range(1000)])
    for size in (1, 10, 20, 50):
        write(os.path.join(out, "parse-linear-%dmb.corpus" % size),
              [large(random.Random(3), size * mb)])


if __name__ == "__main__":
    main()
