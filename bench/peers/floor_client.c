/* floor_client HOST PORT MESSAGES MESSAGE-FILE
 *
 * The floor: the least an SMTP client can do. For each message it connects, reads the greeting,
 * sends HELO, MAIL, two RCPT, DATA, the message (which ends in CR LF) and the end line, and QUIT,
 * reading each reply (one line, as floor_responder writes them); nothing else. Five messages warm
 * up, then MESSAGES are timed. Prints "elapsed_ns=<n>". */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void fail(const char* what) {
    perror(what);
    exit(1);
}

/* Reads until the reply ends in CR LF; fails unless its code begins with first. */
static void expect(int fd, char first) {
    char reply[512];
    size_t got = 0;
    while (got < 2 || reply[got - 2] != '\r' || reply[got - 1] != '\n') {
        ssize_t n = read(fd, reply + got, sizeof reply - got);
        if (n <= 0 || got + (size_t)n >= sizeof reply) {
            fail("read");
        }
        got += (size_t)n;
    }
    if (reply[0] != first) {
        fprintf(stderr, "unexpected reply: %.*s", (int)got, reply);
        exit(1);
    }
}

static void put(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) {
            fail("write");
        }
        data += n;
        size -= (size_t)n;
    }
}

static void say(int fd, const char* line, char first) {
    put(fd, line, strlen(line));
    expect(fd, first);
}

static void send_one(const struct sockaddr_in* server, const char* message, size_t size) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (fd < 0 || connect(fd, (const struct sockaddr*)server, sizeof *server) != 0) {
        fail("connect");
    }
    expect(fd, '2');
    say(fd, "HELO floor.example.test\r\n", '2');
    say(fd, "MAIL FROM:<sender@example.test>\r\n", '2');
    say(fd, "RCPT TO:<ann@example.test>\r\n", '2');
    say(fd, "RCPT TO:<bob@example.test>\r\n", '2');
    say(fd, "DATA\r\n", '3');
    put(fd, message, size);
    say(fd, ".\r\n", '2'); /* the message ends in CR LF */
    say(fd, "QUIT\r\n", '2');
    close(fd);
}

static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        fail(path);
    }
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    char* data = malloc(*size);
    if (data == NULL || fread(data, 1, *size, f) != *size) {
        fail(path);
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: floor_client HOST PORT MESSAGES MESSAGE-FILE\n");
        return 2;
    }
    struct sockaddr_in server = {0};
    server.sin_family = AF_INET;
    server.sin_port = htons((unsigned short)atoi(argv[2]));
    if (inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
        fprintf(stderr, "not a numeric address: %s\n", argv[1]);
        return 2;
    }
    size_t size = 0;
    char* message = read_file(argv[4], &size);
    for (int i = 0; i < 5; ++i) {
        send_one(&server, message, size);
    }
    int count = atoi(argv[3]);
    long long start = now_ns();
    for (int i = 0; i < count; ++i) {
        send_one(&server, message, size);
    }
    printf("elapsed_ns=%lld\n", now_ns() - start);
    free(message);
    return 0;
}
