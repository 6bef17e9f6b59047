#!/usr/bin/env python3
"""make_inputs DIRECTORY

Writes the inputs of the side-by-side cases, the same on every machine and every run (fixed
seeds): attachment.bin (10 MiB of pseudo-random bytes), attachment.b64 (its base64 in 76-column
lines with CR LF), text.txt (10 MiB of prose in CR LF lines with some Latin-1 letters, "=" signs
and periods at line starts), message.eml (a message of 2,400 bytes), attachment-50mib.bin, and
three texts of 20 KB in UTF-8 as users write them: prose-accented.txt (French and German, about
one byte in five 8-bit), prose-cyrillic.txt (Russian) and prose-cjk.txt (Japanese and Chinese),
in CR LF lines of about 70 characters."""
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


WORDS = {
    "accented": "l\u2019\u00e9t\u00e9 caf\u00e9 d\u00e9j\u00e0 tr\u00e8s m\u00eame pr\u00e8s "
                "o\u00f9 \u00e0 la fen\u00eatre for\u00eat ch\u00e2teau "
                "\u00fcber Stra\u00dfe m\u00fcssen sch\u00f6n Gr\u00fc\u00dfe "
                "H\u00e4user und der die das ein mit von nous avons le mail pour "
                "vous est tout ce que",
    "cyrillic": "\u041f\u0440\u0438\u0432\u0435\u0442 \u043f\u0438\u0441\u044c\u043c\u043e "
                "\u0441\u0435\u0433\u043e\u0434\u043d\u044f \u0432\u0441\u0451 "
                "\u0445\u043e\u0440\u043e\u0448\u043e \u0438 \u043c\u044b "
                "\u043e\u0442\u043f\u0440\u0430\u0432\u0438\u043c \u0444\u0430\u0439\u043b "
                "\u0437\u0430\u0432\u0442\u0440\u0430 \u0443\u0442\u0440\u043e\u043c",
    "cjk": "\u4eca\u65e5\u306f \u30e1\u30fc\u30eb\u3092 \u9001\u308a\u307e\u3059\u3002 "
           "\u6dfb\u4ed8\u30d5\u30a1\u30a4\u30eb \u3092\u3054\u78ba\u8a8d "
           "\u304f\u3060\u3055\u3044\u3002 \u6211\u4eec \u660e\u5929 "
           "\u53d1\u9001 \u6587\u4ef6\u3002",
}


def prose_utf8(rng, kind, size):
    words = WORDS[kind].split()
    text = ""
    while len(text.encode("utf-8")) < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(8, 14)))
        text += line[0].upper() + line[1:] + ".\r\n"
    return text.encode("utf-8")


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
        "attachment-50mib.bin": random.Random(3).randbytes(50 * MIB),
    }
    for number, kind in enumerate(WORDS):
        files["prose-%s.txt" % kind] = prose_utf8(random.Random(10 + number), kind, 20000)
    for name, contents in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(contents)


main()
