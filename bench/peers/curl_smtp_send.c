/* curl_smtp_send HOST PORT MESSAGES MESSAGE-FILE [session]
 *
 * libcurl's SMTP client: MESSAGES sends of the message in MESSAGE-FILE to two recipients, each
 * on its own connection, after five to warm up; with "session", all of them over the one
 * connection that libcurl keeps between transfers. Prints "elapsed_ns=<n>". */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Keeps the message in memory and hands it to libcurl through a read callback, with a reader
   holding the bytes, their size and how far the current send has got. main configures one easy
   handle, and send_many rewinds the reader before each transfer, so the warm-up and the timed
   sends run on the same handle and options. */
struct reader {
    const char* data;
    size_t size;
    size_t done;
};

/* Copies no more than is left: with 10 bytes left and room for 16384, it copies 10. Once done
   equals size it returns 0, which libcurl takes as the end of the upload. */
static size_t read_message(char* buffer, size_t size, size_t count, void* user) {
    struct reader* r = user;
    size_t n = size * count;
    if (n > r->size - r->done) {
        n = r->size - r->done;
    }
    memcpy(buffer, r->data + r->done, n);
    r->done += n;
    return n;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        exit(1);
    }
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    char* data = malloc(*size);
    if (data == NULL || fread(data, 1, *size, f) != *size) {
        perror(path);
        exit(1);
    }
    fclose(f);
    return data;
}

static void send_many(CURL* curl, struct reader* r, int count) {
    for (int i = 0; i < count; ++i) {
        /* Without this rewind the next transfer would start with done equal to size and upload an
           empty body. */
        r->done = 0;
        CURLcode code = curl_easy_perform(curl);
        if (code != CURLE_OK) {
            fprintf(stderr, "curl: %s\n", curl_easy_strerror(code));
            exit(1);
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && strcmp(argv[5], "session") == 0)) {
        fprintf(stderr, "usage: curl_smtp_send HOST PORT MESSAGES MESSAGE-FILE [session]\n");
        return 2;
    }
    struct reader r = {0};
    r.data = read_file(argv[4], &r.size);
    char url[256];
    snprintf(url, sizeof url, "smtp://%s:%s", argv[1], argv[2]);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    struct curl_slist* recipients = NULL;
    recipients = curl_slist_append(recipients, "<ann@example.test>");
    recipients = curl_slist_append(recipients, "<bob@example.test>");
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<sender@example.test>");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_message);
    curl_easy_setopt(curl, CURLOPT_READDATA, &r);
    /* A connection for each message, as the others make, unless one session is measured. */
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, argc == 6 ? 0L : 1L);
    send_many(curl, &r, 5);
    long long start = now_ns();
    send_many(curl, &r, atoi(argv[3]));
    long long elapsed = now_ns() - start;
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    printf("elapsed_ns=%lld\n", elapsed);
    return 0;
}
