"""Verifies the DKIM signatures of messages with Debian's python3-dkim, for the signing tests.

Usage: dkim_verify.py KEYDIR MESSAGE...
The public key of selector S (in any domain) is the record in KEYDIR/S.dns, served by the DNS
lookup function handed to dkim; nothing goes to a real name server. Prints one line per
message: "pass", or "fail" and what the verifier said. Exits 0 when every message passed.
"""

import logging
import os
import sys

import dkim


class Notes(logging.Handler):
    def __init__(self):
        super().__init__()
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


def main():
    keys = sys.argv[1]

    def lookup(name, timeout=5):
        selector = name.decode().split(".")[0]
        try:
            with open(os.path.join(keys, selector + ".dns"), "rb") as record:
                return record.read()
        except OSError:
            return None

    passed = True
    for path in sys.argv[2:]:
        with open(path, "rb") as message:
            text = message.read()
        notes = Notes()
        logger = logging.getLogger("dkim-verify-%d" % id(notes))
        logger.addHandler(notes)
        logger.setLevel(logging.DEBUG)
        logger.propagate = False
        try:
            ok = dkim.DKIM(text, logger=logger).verify(dnsfunc=lookup)
        except Exception as error:  # a message the verifier cannot even read
            ok = False
            notes.lines.append(repr(error))
        print("pass" if ok else "fail " + " / ".join(notes.lines[-2:]).replace("\n", " "))
        passed = passed and ok
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
