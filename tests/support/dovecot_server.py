"""A private Dovecot POP3 server (Debian's dovecot-pop3d) for the tests, the demo and the
benchmark.

Everything lives in DIRECTORY: its own configuration and passwd-file, the run and state folders,
the log (dovecot.log) and the one user's Maildir, DIRECTORY/home/USER/maildir, whose messages
the caller writes (before the start or later: Dovecot takes new/ in at the next login). Mail is
handed to the unprivileged user nobody, since Dovecot gives mail access to no uid 0. The server
listens on 127.0.0.1 (or --host, such as ::1) on a port the kernel picks (this script binds it
and Dovecot inherits the socket), prints "PORT <n>" once it greets with "+OK", and stops when its
standard input closes, or after --seconds at the latest (the "timeout" it runs under ends it
even if this script is killed).

With --cert and --key (PEM files, such as those of make_certificates.sh) the server has TLS:
--tls stls offers STLS (RFC 2595) with "ssl = required", so that no password is taken in clear
text; --tls implicit listens as pop3s instead, TLS from the first byte.

With --logins TOKEN the server takes every login mechanism: PLAIN, LOGIN, CRAM-MD5 and
SCRAM-SHA-256 against the password, XOAUTH2 and OAUTHBEARER against TOKEN, which Dovecot's
oauth2 passdb checks at a token-introspection endpoint (RFC 7662) that this script serves on a
kernel-chosen port of 127.0.0.1. With --relay PORT it also runs a submission service (RFC 6409)
that relays to the SMTP server on 127.0.0.1:PORT; its own port is written to
DIRECTORY/submission.port before "PORT <n>" is printed.

With --service imap the server speaks IMAP (dovecot-imapd) on that port instead of POP3: --tls
stls then offers STARTTLS, --tls implicit listens as imaps. The user's mailboxes Sent, Trash and
Archive are created on first login ("auto = create"); "/" separates the levels of a name.
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

DOVECOT = "/usr/sbin/dovecot"
MAIL_UID = MAIL_GID = 65534  # nobody, nogroup
DEADLINE = 20.0


PASS_LISTENERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pass_listeners.py")


def listening_socket(host):
    """A socket listening on host at a port the kernel picks, for Dovecot to inherit."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((host, 0))
    listener.listen(128)
    return listener


def server_environment():
    """This script's environment without a preloaded library. A test run under the sanitizers
    preloads their runtime into the process that loads the component; Dovecot, started with
    inherited sockets, hands it on to its services, where their address-space limit
    (default_vsz_limit) leaves the runtime no room for its shadow memory and they fail to
    start."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def hand_over(top):
    for root, folders, files in os.walk(top):
        os.lchown(root, MAIL_UID, MAIL_GID)
        for name in files:
            os.lchown(os.path.join(root, name), MAIL_UID, MAIL_GID)


def tls_settings(arguments):
    if arguments.tls == "none":
        return "ssl = no\ndisable_plaintext_auth = no\n"
    # Dovecot reads the files with "<" before it drops its privileges.
    return (f"ssl = required\nssl_cert = <{os.path.abspath(arguments.cert)}\n"
            f"ssl_key = <{os.path.abspath(arguments.key)}\nssl_min_protocol = TLSv1.2\n"
            "disable_plaintext_auth = yes\n")


def serve_introspection(token, user):
    """The token-introspection endpoint of the oauth2 passdb: a form POST with token=; the one
    token given is active and names the user, any other is not. Returns the server (running on
    a thread of its own) and its port."""

    class Introspection(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            form = urllib.parse.parse_qs(self.rfile.read(length).decode())
            active = form.get("token", [""])[0] == token
            answer = {"active": "true", "username": user} if active else {"active": "false"}
            body = json.dumps(answer).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Introspection)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def login_settings(directory, arguments, passwd, introspection_port):
    """The passdbs: one for the password mechanisms, with --logins one more for the tokens."""
    password_db = f"""passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {passwd}
{"  mechanisms = plain login cram-md5 scram-sha-256" if arguments.logins else ""}
}}
"""
    if arguments.logins is None:
        return "auth_mechanisms = plain\n" + password_db
    oauth2 = os.path.join(directory, "oauth2.conf")
    with open(oauth2, "w") as out:
        out.write(f"""introspection_mode = post
introspection_url = http://127.0.0.1:{introspection_port}/introspect
force_introspection = yes
username_attribute = username
active_attribute = active
active_value = true
""")
    os.chmod(oauth2, 0o644)
    # The tests fail logins on purpose: without the delay of a failure and the penalty that
    # grows with each one from the same address, they stay quick.
    return f"""auth_mechanisms = plain login cram-md5 scram-sha-256 xoauth2 oauthbearer
auth_failure_delay = 0
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
passdb {{
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = {oauth2}
}}
""" + password_db


def submission_settings(arguments, submission_port):
    if arguments.relay is None:
        return ""
    return f"""hostname = corvelin.test
submission_relay_host = 127.0.0.1
submission_relay_port = {arguments.relay}
submission_relay_trusted = yes
service submission-login {{
  inet_listener submission {{
    address = {arguments.host}
    port = {submission_port}
  }}
}}
"""


IMAP_MAILBOXES = """namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    auto = create
    special_use = \\Sent
  }
  mailbox Trash {
    auto = create
    special_use = \\Trash
  }
  mailbox Archive {
    auto = create
    special_use = \\Archive
  }
}
"""


def mailboxes(arguments):
    return IMAP_MAILBOXES if arguments.service == "imap" else ""


def listener_ports(arguments, port, service):
    if arguments.service != service:
        return 0, 0
    return (port, 0) if arguments.tls != "implicit" else (0, port)


def write_configuration(directory, arguments, port, introspection_port=0, submission_port=0):
    user, password, host = arguments.user, arguments.password, arguments.host
    plain_port, secure_port = listener_ports(arguments, port, "pop3")
    imap_port, imaps_port = listener_ports(arguments, port, "imap")
    passwd = os.path.join(directory, "passwd")
    with open(passwd, "w") as out:
        out.write("%s:{PLAIN}%s:%d:%d::%s/home/%s::\n"
                  % (user, password, MAIL_UID, MAIL_GID, directory, user))
    os.chmod(passwd, 0o644)
    config = os.path.join(directory, "dovecot.conf")
    with open(config, "w") as out:
        out.write(f"""instance_name = corvelin-{os.getpid()}-{port}
base_dir = {directory}/run
state_dir = {directory}/state
log_path = {directory}/dovecot.log
protocols = {arguments.service}{" submission" if arguments.relay is not None else ""}
listen = {host}
{tls_settings(arguments)}{login_settings(directory, arguments, passwd, introspection_port)}
first_valid_uid = {MAIL_UID}
last_valid_uid = {MAIL_UID}
mail_location = maildir:~/maildir
pop3_no_flag_updates = yes
pop3_uidl_format = %08Xu%08Xv
{submission_settings(arguments, submission_port)}
{mailboxes(arguments)}userdb {{
  driver = passwd-file
  args = username_format=%u {passwd}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = {host}
    port = {plain_port}
  }}
  inet_listener pop3s {{
    address = {host}
    port = {secure_port}
    ssl = yes
  }}
}}
service imap-login {{
  inet_listener imap {{
    address = {host}
    port = {imap_port}
  }}
  inet_listener imaps {{
    address = {host}
    port = {imaps_port}
    ssl = yes
  }}
}}
""")
    return config


def greets(host, port, implicit, process, greeting=b"+OK"):
    # Only whether the server answers counts here, not whose certificate it shows.
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with socket.create_connection((host, port), timeout=2) as raw:
                client = context.wrap_socket(raw) if implicit else raw
                client.settimeout(2)
                return client.recv(len(greeting)) == greeting
        except OSError:
            time.sleep(0.05)
    return False


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start(arguments):
    directory = os.path.abspath(arguments.directory)
    for sub in ("run", "state", "home/%s/maildir/cur" % arguments.user,
                "home/%s/maildir/new" % arguments.user, "home/%s/maildir/tmp" % arguments.user):
        os.makedirs(os.path.join(directory, sub), exist_ok=True)
    # A folder from mkdtemp is 0700; the server's unprivileged processes must pass through it.
    os.chmod(directory, 0o755)
    hand_over(os.path.join(directory, "home"))
    introspection, introspection_port = (None, 0)
    if arguments.logins is not None:
        introspection, introspection_port = serve_introspection(arguments.logins, arguments.user)
    # The ports are never probed and then bound: this script binds each listening socket at a
    # port the kernel picks and hands it to Dovecot, which takes an inherited socket that
    # matches a listener's port in place of binding one (systemd's socket passing).
    listeners = [listening_socket(arguments.host)]
    if arguments.relay is not None:
        listeners.append(listening_socket(arguments.host))
    port = listeners[0].getsockname()[1]
    submission_port = listeners[1].getsockname()[1] if arguments.relay is not None else 0
    config = write_configuration(directory, arguments, port, introspection_port, submission_port)
    descriptors = [listener.fileno() for listener in listeners]
    process = subprocess.Popen(
        ["/usr/bin/timeout", str(int(arguments.seconds) + 30), sys.executable, PASS_LISTENERS,
         ",".join(map(str, descriptors)), DOVECOT, "-F", "-c", config],
        stdin=subprocess.DEVNULL, pass_fds=descriptors, env=server_environment())
    for listener in listeners:
        listener.close()
    greeting = b"* OK" if arguments.service == "imap" else b"+OK"
    implicit = arguments.tls == "implicit"
    if greets(arguments.host, port, implicit, process, greeting) and (
            not submission_port or greets(arguments.host, submission_port, implicit, process,
                                          b"220")):
        if submission_port:
            with open(os.path.join(directory, "submission.port"), "w") as out:
                out.write(str(submission_port))
        return process, port, introspection
    stop(process)
    sys.exit("dovecot did not start; see %s/dovecot.log" % directory)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("--user", default="ann")
    parser.add_argument("--password", default="pop pass")
    parser.add_argument("--seconds", type=float, default=300.0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", choices=("none", "stls", "implicit"), default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--logins", metavar="TOKEN")
    parser.add_argument("--relay", type=int, metavar="PORT")
    parser.add_argument("--service", choices=("pop3", "imap"), default="pop3")
    arguments = parser.parse_args()
    if arguments.tls != "none" and (arguments.cert is None or arguments.key is None):
        parser.error("--tls needs --cert and --key")
    process, port, _introspection = start(arguments)
    print("PORT %d" % port, flush=True)
    closed = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.buffer.read(), closed.set()), daemon=True).start()
    closed.wait(arguments.seconds)
    stop(process)


if __name__ == "__main__":
    main()
