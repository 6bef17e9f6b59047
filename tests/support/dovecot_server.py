"""A private Dovecot POP3 server (Debian's dovecot-pop3d) for the tests, the demo and the
benchmark.

Everything lives in DIRECTORY: its own configuration and passwd-file, the run and state folders,
the log (dovecot.log) and the one user's Maildir, DIRECTORY/home/USER/maildir, whose messages
the caller writes (before the start or later: Dovecot takes new/ in at the next login). Mail is
handed to the unprivileged user nobody, since Dovecot gives mail access to no uid 0. The server
listens on 127.0.0.1 on a free port, prints "PORT <n>" once it greets with "+OK", and stops when
its standard input closes, or after --seconds at the latest (the "timeout" it runs under ends it
even if this script is killed).
"""

import argparse
import os
import socket
import subprocess
import sys
import threading
import time

DOVECOT = "/usr/sbin/dovecot"
MAIL_UID = MAIL_GID = 65534  # nobody, nogroup
DEADLINE = 20.0


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def hand_over(top):
    for root, folders, files in os.walk(top):
        os.lchown(root, MAIL_UID, MAIL_GID)
        for name in files:
            os.lchown(os.path.join(root, name), MAIL_UID, MAIL_GID)


def write_configuration(directory, user, password, port):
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
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = {MAIL_UID}
last_valid_uid = {MAIL_UID}
mail_location = maildir:~/maildir
pop3_no_flag_updates = yes
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {passwd}
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {passwd}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
""")
    return config


def greets(port, process):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as client:
                client.settimeout(2)
                return client.recv(3) == b"+OK"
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
    # The free port is found before Dovecot binds it; another process may take it meanwhile, so
    # a start that fails is tried again on a new port.
    for _ in range(3):
        port = free_port()
        config = write_configuration(directory, arguments.user, arguments.password, port)
        process = subprocess.Popen(
            ["/usr/bin/timeout", str(int(arguments.seconds) + 30), DOVECOT, "-F", "-c", config],
            stdin=subprocess.DEVNULL)
        if greets(port, process):
            return process, port
        stop(process)
    sys.exit("dovecot did not start; see %s/dovecot.log" % directory)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("--user", default="ann")
    parser.add_argument("--password", default="pop pass")
    parser.add_argument("--seconds", type=float, default=300.0)
    arguments = parser.parse_args()
    process, port = start(arguments)
    print("PORT %d" % port, flush=True)
    closed = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.buffer.read(), closed.set()), daemon=True).start()
    closed.wait(arguments.seconds)
    stop(process)


if __name__ == "__main__":
    main()
