/* floor_responder
 *
 * The server half of the floor: listens on 127.0.0.1 at a free port, prints "PORT <n>" and then
 * answers one connection at a time as briefly as SMTP allows: 220 on connect, 354 to DATA and 250
 * after the end-of-data line, 221 to QUIT, 250 to anything else. Runs until it is killed. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void reply(int fd, const char* text) {
    (void)!write(fd, text, strlen(text));
}

/* Answers the commands of one connection; the input buffer keeps what follows a line end. */
static void serve(int fd) {
    char buffer[65536];
    size_t held = 0;
    int in_data = 0;
    reply(fd, "220 floor\r\n");
    for (;;) {
        ssize_t n = read(fd, buffer + held, sizeof buffer - held - 1);
        if (n <= 0) {
            return;
        }
        held += (size_t)n;
        buffer[held] = '\0';
        for (;;) {
            const char* end = strstr(buffer, in_data ? "\r\n.\r\n" : "\r\n");
            if (end == NULL) {
                break;
            }
            size_t used = (size_t)(end - buffer) + (in_data ? 5 : 2);
            if (in_data) {
                in_data = 0;
                reply(fd, "250 queued\r\n");
            } else if (strncmp(buffer, "DATA", 4) == 0) {
                in_data = 1;
                used -= 2; /* the data may end right away: keep the CR LF before it */
                reply(fd, "354 go on\r\n");
            } else if (strncmp(buffer, "QUIT", 4) == 0) {
                reply(fd, "221 bye\r\n");
                return;
            } else {
                reply(fd, "250 ok\r\n");
            }
            memmove(buffer, buffer + used, held - used + 1);
            held -= used;
        }
        if (held == sizeof buffer - 1) {
            /* A long data stretch without its end: only the end line matters, which may have
             * begun in the last four bytes. */
            memmove(buffer, buffer + held - 4, 4);
            held = 4;
        }
    }
}

int main(void) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in self = {0};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof self;
    if (listener < 0 || bind(listener, (struct sockaddr*)&self, sizeof self) != 0 ||
        listen(listener, 128) != 0 || getsockname(listener, (struct sockaddr*)&self, &size) != 0) {
        perror("listen");
        return 1;
    }
    printf("PORT %d\n", ntohs(self.sin_port));
    fflush(stdout);
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) {
            continue;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        serve(fd);
        close(fd);
    }
}
