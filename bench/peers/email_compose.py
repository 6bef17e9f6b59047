#!/usr/bin/env python3
"""email_compose --attach FILE | --text FILE

Python's email package composing the message that bench-compose asks Corvelin for: a short text
and FILE attached (or FILE's contents as the text, quoted-printable, beside a short HTML part),
written out as bytes. One
composition warms up, the next is timed; the attached file is read within it.
Prints "elapsed_ns=<n>"."""
import email.charset
import email.policy
import sys
import time
from email.message import EmailMessage


def compose(attach, path, text):
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = "Bench Sender <sender@example.test>"
    message["To"] = "Ann Reader <ann@example.test>"
    message["Subject"] = "Side by side"
    if attach:
        message.set_content("The file is attached.\r\n")
        with open(path, "rb") as f:
            data = f.read()
        message.add_attachment(data, maintype="application", subtype="octet-stream",
                               filename="attachment.bin")
    else:
        message.set_content(text, charset="iso-8859-1", cte="quoted-printable")
        message.add_alternative("<p>The text is the other part.</p>", subtype="html")
    return message.as_bytes()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("--attach", "--text"):
        sys.exit("usage: email_compose --attach FILE | --text FILE")
    attach, path = sys.argv[1] == "--attach", sys.argv[2]
    text = None
    if not attach:
        with open(path, "rb") as f:
            text = f.read().decode("iso-8859-1")
    compose(attach, path, text)
    start = time.monotonic_ns()
    size = len(compose(attach, path, text))
    elapsed = time.monotonic_ns() - start
    print(f"composed: {size} bytes", file=sys.stderr)
    print(f"elapsed_ns={elapsed}")


main()
