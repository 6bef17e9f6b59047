"""A real SMTP server for the tests, built on Debian's aiosmtpd.

It binds 127.0.0.1 (or --host, such as ::1) on a free port, prints "PORT <n>" and delivers every
message into a Maildir (DIR/maildir/new), exactly as received after the server removed the
doubled periods; the envelope of each message goes to DIR/envelopes/<name>.json, with whether
the session was under TLS and the server name the client sent for it (SNI); recipients under
refused.test are refused (550). With --user and --password it checks AUTH LOGIN through aiosmtpd's
own authenticator and CRAM-MD5 (RFC 2195) through a mechanism of ours. With --tls starttls it
offers STARTTLS (aiosmtpd's tls_context) and requires it before anything else; with --tls
implicit it speaks TLS from the first byte; either way with the certificate of --cert and
--key, and logins (with STARTTLS) only once TLS stands. It stops when its standard input closes, or after --seconds
at the latest. With --smtputf8 it offers SMTPUTF8 (RFC 6531), with --size-limit N it announces
and enforces SIZE N (RFC 1870); the envelope record then also holds the MAIL parameters
("mail_options") and the client's port ("peer_port"), which tells the messages of one
connection apart from those of several.
"""

import argparse
import asyncio
import hmac
import itertools
import json
import logging
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import MISSING, SMTP, AuthResult


class MaildirHandler:
    def __init__(self, directory, user, password):
        self.maildir = os.path.join(directory, "maildir")
        self.envelopes = os.path.join(directory, "envelopes")
        for sub in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(self.maildir, sub), exist_ok=True)
        os.makedirs(self.envelopes, exist_ok=True)
        self.user = user.encode() if user is not None else None
        self.password = password.encode() if password is not None else None
        self.counter = itertools.count(1)
        self.challenges = itertools.count(1)

    # Every recipient is accepted except those of the domain refused.test, so that a test can
    # meet a real server's refusal.
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.test"):
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        name = "%06d.%d.corvelin-test" % (next(self.counter), os.getpid())
        temporary = os.path.join(self.maildir, "tmp", name)
        with open(temporary, "wb") as out:
            out.write(envelope.original_content)
        os.rename(temporary, os.path.join(self.maildir, "new", name))
        login = session.auth_data
        secure = server.transport.get_extra_info("ssl_object")
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": login.decode() if isinstance(login, bytes) else login,
            "tls": secure is not None,
            "sni": getattr(secure, "client_sni", None),
            "mail_options": envelope.mail_options,
            "peer_port": session.peer[1] if session.peer else None,
        }
        with open(os.path.join(self.envelopes, name + ".json"), "w") as out:
            json.dump(record, out)
        return "250 OK delivered as " + name

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%d.%d@corvelin.test>" % (next(self.challenges), os.getpid())).encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING or self.password is None:
            return AuthResult(success=False, handled=False)
        user, _, digest = answer.partition(b" ")
        expected = hmac.new(self.password, challenge, "md5").hexdigest().encode()
        ok = user == self.user and hmac.compare_digest(digest, expected)
        return AuthResult(success=ok, handled=False, auth_data=user if ok else None)


class PromptingSMTP(SMTP):
    # The prompts most servers send for AUTH LOGIN (aiosmtpd's own differ); the client under
    # test checks them exactly.
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"

    # A relay that logged its client in (Dovecot's submission service) names the submitter in
    # MAIL's AUTH parameter (RFC 4954 §5), which aiosmtpd refuses as unknown: it is dropped.
    def _getparams(self, params):
        found = super()._getparams(params)
        if found is not None:
            found.pop("AUTH", None)
        return found


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (
            user is not None
            and auth_data.login == user.encode()
            and auth_data.password == password.encode()
        )
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)

    return authenticate


def stop_when_input_closes(loop, stopped):
    sys.stdin.buffer.read()
    loop.call_soon_threadsafe(stopped.set)


def make_tls_context(arguments):
    if arguments.tls is None:
        return None
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(arguments.cert, arguments.key)

    # The name the client sent as SNI (RFC 6066 §3), kept on its session for the envelope.
    def note_server_name(connection, name, _context):
        connection.client_sni = name

    context.sni_callback = note_server_name
    return context


async def serve(arguments):
    handler = MaildirHandler(arguments.directory, arguments.user, arguments.password)
    authenticator = make_authenticator(arguments.user, arguments.password)
    context = make_tls_context(arguments)
    starttls = context if arguments.tls == "starttls" else None
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: PromptingSMTP(
            handler,
            hostname="corvelin.test",
            authenticator=authenticator,
            # aiosmtpd counts only STARTTLS as TLS; over implicit TLS every byte is secure.
            auth_require_tls=starttls is not None,
            tls_context=starttls,
            require_starttls=starttls is not None,
            enable_SMTPUTF8=arguments.smtputf8,
            data_size_limit=arguments.size_limit,
        ),
        host=arguments.host,
        port=0,
        ssl=context if arguments.tls == "implicit" else None,
    )
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    stopped = asyncio.Event()
    threading.Thread(target=stop_when_input_closes, args=(loop, stopped), daemon=True).start()
    try:
        await asyncio.wait_for(stopped.wait(), timeout=arguments.seconds)
    except asyncio.TimeoutError:
        pass
    server.close()
    await server.wait_closed()


def main():
    # aiosmtpd sets its own deprecated session field while logging in and logs a warning for
    # it, and logs every handshake a client refuses as a session exception; keep the test
    # output quiet.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--seconds", type=float, default=120.0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", choices=("starttls", "implicit"))
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--smtputf8", action="store_true")
    parser.add_argument("--size-limit", type=int, default=33554432)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
