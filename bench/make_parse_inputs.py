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
  parse-header.corpus    1,000 messages whose header is most of their size: 60 fields (a folded
                         Received chain, DKIM and ARC signatures, list fields, display names
                         with accents and Cyrillic in encoded words), then a short alternative
  parse-header-one.corpus
                         the first of them alone, for the import through the public interface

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


NAMES = (("Ren\u00e9e Fran\u00e7ois", "utf-8"), ("J\u00fcrgen M\u00fcller", "iso-8859-1"),
         ("\u0410\u043d\u043d\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u0430", "utf-8"),
         ("Zo\u00eb O'Brien", "utf-8"), ("Jos\u00e9 Garc\u00eda", "iso-8859-1"),
         ("\u00c5sa Str\u00f6m", "utf-8"), ("Fran\u00e7oise Dupr\u00e9", "utf-8"),
         ("Bj\u00f6rn \u00c5kesson", "iso-8859-1"))


def encoded_word(text, charset, rng):
    """An RFC 2047 word of text, Q or B chosen by rng."""
    data = text.encode(charset)
    if rng.random() < 0.5:
        return b"=?" + charset.encode() + b"?B?" + base64.b64encode(data) + b"?="
    q = b"".join(bytes([b]) if 48 <= b < 123 and b not in b"=?_" else
                 b"_" if b == 32 else b"=%02X" % b for b in data)
    return b"=?" + charset.encode() + b"?Q?" + q + b"?="


def mailbox(rng, index):
    name, charset = NAMES[index % len(NAMES)]
    local = b"user%d" % index
    return encoded_word(name, charset, rng) + b" <" + local + b"@example.invalid>"


def folded_base64(rng, size, indent=b"\t"):
    """size bytes of base64 as a signature's folded b= value, 72 columns a line."""
    data = base64.b64encode(rng.randbytes(size * 3 // 4))
    return (CRLF + indent).join(data[i:i + 72] for i in range(0, len(data), 72))


def heavy_header(rng, number, boundary):
    """60 fields as a message through relays and a list carries them."""
    n = str(number).encode()
    fields = [b"Return-Path: <list-bounces+" + n + b"@lists.example.invalid>",
              b"Delivered-To: user0@example.invalid",
              b"X-Original-To: user0@example.invalid"]
    for hop in range(12):
        h = str(hop).encode()
        fields.append(b"Received: from relay" + h + b".example.invalid (relay" + h +
                      b".example.invalid [192.0.2." + h + b"])\r\n\tby mx" + h +
                      b".example.invalid (Postfix) with ESMTPS id 4F" + h + n +
                      b"\r\n\tfor <user0@example.invalid>; Thu, 26 Jun 2003 10:0" +
                      str(hop % 10).encode() + b":00 +0200 (CEST)")
    fields += [
        b"Authentication-Results: mx0.example.invalid; dkim=pass header.d=example.invalid;\r\n"
        b"\tspf=pass smtp.mailfrom=example.invalid; dmarc=pass header.from=example.invalid",
        b"ARC-Seal: i=1; a=rsa-sha256; t=1056614400; cv=none; d=example.invalid; s=arc;\r\n\tb=" +
        folded_base64(rng, 256),
        b"ARC-Message-Signature: i=1; a=rsa-sha256; c=relaxed/relaxed; d=example.invalid;\r\n"
        b"\th=from:to:subject:date:message-id; bh=" + base64.b64encode(rng.randbytes(32)) +
        b";\r\n\tb=" + folded_base64(rng, 256),
        b"ARC-Authentication-Results: i=1; mx0.example.invalid; dkim=pass; spf=pass",
        b"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.invalid; s=sel;\r\n"
        b"\th=from:to:cc:subject:date:message-id:references; bh=" +
        base64.b64encode(rng.randbytes(32)) + b";\r\n\tb=" + folded_base64(rng, 256),
        b"From: " + mailbox(rng, number),
        b"Sender: " + mailbox(rng, number + 1),
        b"To: " + b",\r\n ".join(mailbox(rng, number + i) for i in range(2, 10)),
        b"Cc: " + b",\r\n ".join(mailbox(rng, number + i) for i in range(10, 14)),
        b"Subject: " + encoded_word("R\u00e9union de l'\u00e9quipe \u2014 \u043e\u0442\u0447"
                                    "\u0451\u0442 n\u00b0" + str(number), "utf-8", rng) +
        b"\r\n " + encoded_word("caf\u00e9 et g\u00e2teaux", "utf-8", rng),
        b"Date: Thu, 26 Jun 2003 10:00:00 +0200",
        b"Message-ID: <" + n + b".thread@example.invalid>",
        b"In-Reply-To: <" + str(number - 1).encode() + b".thread@example.invalid>",
        b"References: " + b"\r\n ".join(b"<%d.thread@example.invalid>" % (number - i)
                                        for i in range(1, 9)),
        b"Thread-Topic: " + encoded_word("R\u00e9union de l'\u00e9quipe", "iso-8859-1", rng),
        b"Thread-Index: " + base64.b64encode(rng.randbytes(22)),
        b"List-Id: " + encoded_word("\u00c9quipe projets", "utf-8", rng) +
        b" <projets.lists.example.invalid>",
        b"List-Unsubscribe: <mailto:projets-leave@lists.example.invalid>,\r\n"
        b" <https://lists.example.invalid/unsubscribe/projets>",
        b"List-Subscribe: <mailto:projets-join@lists.example.invalid>",
        b"List-Post: <mailto:projets@lists.example.invalid>",
        b"List-Help: <mailto:projets-request@lists.example.invalid?subject=help>",
        b"List-Archive: <https://lists.example.invalid/archive/projets>",
        b"Precedence: list",
        b"X-Mailer: Example Mail 4.2",
        b"X-Priority: 3 (Normal)",
        b"Importance: normal",
        b"Content-Language: fr-FR",
        b"Accept-Language: fr-FR, en-US",
        b"X-Spam-Status: No, score=-2.1 required=5.0 tests=BAYES_00,DKIM_SIGNED,\r\n"
        b"\tDKIM_VALID,DKIM_VALID_AU,SPF_PASS autolearn=ham version=3.4.6",
        b"X-Spam-Score: -2.1",
        b"X-Spam-Level: ",
        b"X-Virus-Scanned: clamav at mx0.example.invalid",
        b"X-Auto-Response-Suppress: All",
        b"X-MS-Has-Attach: ",
        b"X-MS-TNEF-Correlator: ",
        b"X-Originating-IP: [198.51.100.7]",
        b"X-Forwarded-For: " + mailbox(rng, number + 14),
        b"Organization: " + encoded_word("Soci\u00e9t\u00e9 G\u00e9n\u00e9rale d'\u00c9tudes",
                                         "iso-8859-1", rng),
        b"X-Received: by 2002:a05:6000:1a:b0 with SMTP id " + n + b";\r\n"
        b"\tThu, 26 Jun 2003 01:00:00 -0700 (PDT)",
        b"X-Gm-Message-State: " + base64.b64encode(rng.randbytes(40)),
        b"Feedback-ID: " + n + b":projets:lists.example.invalid",
        b"X-Mailman-Version: 2.1.39",
        b"Errors-To: list-bounces+" + n + b"@lists.example.invalid",
        b"MIME-Version: 1.0",
        b"Content-Type: multipart/alternative; boundary=\"" + boundary + b"\"",
    ]
    return CRLF.join(fields) + CRLF + CRLF


def heavy_message(rng, number):
    """A 60-field header, then a short plain text and HTML text."""
    boundary = b"=_alt_" + str(number).encode()
    plain = text_lines(rng, 400)
    html = b"<html><body><p>" + plain.replace(CRLF, b"</p>\r\n<p>") + b"</p></body></html>\r\n"
    body = (part(boundary, b"Content-Type: text/plain; charset=iso-8859-1\r\n"
                 b"Content-Transfer-Encoding: quoted-printable\r\n", quoted_printable(plain)) +
            part(boundary, b"Content-Type: text/html; charset=iso-8859-1\r\n"
                 b"Content-Transfer-Encoding: quoted-printable\r\n", quoted_printable(html)) +
            b"--" + boundary + b"--\r\n")
    return heavy_header(rng, number, boundary) + body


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
    rng = random.Random(4)
    heavy = [heavy_message(rng, n) for n in range(1000, 2000)]
    write(os.path.join(out, "parse-header.corpus"), heavy)
    write(os.path.join(out, "parse-header-one.corpus"), heavy[:1])


if __name__ == "__main__":
    main()
