"""Runs a program with listening sockets handed over as systemd's socket activation hands them
(sd_listen_fds(3)): at descriptors 3, 4, ... in order, with LISTEN_FDS their count and
LISTEN_PID this process's id, which the program keeps since this script replaces itself with it.

    python3 pass_listeners.py FD[,FD...] PROGRAM [ARGUMENT...]

The caller binds the sockets (port 0, so the kernel picks a free port) and passes them as the
descriptors FD; the program takes the sockets that match its configured listeners instead of
binding its own. Dovecot does this when built with systemd support, as Debian builds it.
"""

import fcntl
import os
import sys

FIRST = 3  # SD_LISTEN_FDS_START


def main():
    given = [int(word) for word in sys.argv[1].split(",")]
    # Move them out of the way first, so that no dup2 onto 3, 4, ... closes one not yet moved.
    moved = [fcntl.fcntl(fd, fcntl.F_DUPFD, FIRST + len(given)) for fd in given]
    for fd in given:
        os.close(fd)
    for index, fd in enumerate(moved):
        os.dup2(fd, FIRST + index)  # inheritable, unlike the copy
        os.close(fd)
    os.environ["LISTEN_FDS"] = str(len(given))
    os.environ["LISTEN_PID"] = str(os.getpid())
    os.execv(sys.argv[2], sys.argv[2:])


if __name__ == "__main__":
    main()
