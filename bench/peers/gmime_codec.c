/* gmime_codec base64-encode|base64-decode|qp-encode FILE ROUNDS
 *
 * GMime's codecs on the inputs that bench-codec gives Corvelin's: base64 in 76-column lines,
 * base64 decoding, quoted-printable encoding, each into a buffer allocated once. One round warms
 * up, then ROUNDS rounds are timed. Prints "elapsed_ns=<n>". */
#include <gmime/gmime.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Runs one codec over a file held in memory, with the mode reduced to a number that picks both the
   output size and the codec call. Each round overwrites the same buffer, so produced ends up as
   the size from the last round alone. */
static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: gmime_codec base64-encode|base64-decode|qp-encode FILE ROUNDS\n");
        return 2;
    }
    const char* mode = argv[1];
    gchar* input = NULL;
    gsize size = 0;
    if (!g_file_get_contents(argv[2], &input, &size, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    int rounds = atoi(argv[3]);
    int kind = strcmp(mode, "base64-encode") == 0   ? 0
               : strcmp(mode, "base64-decode") == 0 ? 1
               : strcmp(mode, "qp-encode") == 0     ? 2
                                                    : -1;
    if (kind < 0) {
        fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    /* The macros give the worst-case encoded size; decoding turns four characters into at most
       three bytes, so the input size is enough. */
    size_t room = kind == 0   ? GMIME_BASE64_ENCODE_LEN(size)
                  : kind == 1 ? size
                              : GMIME_QP_ENCODE_LEN(size);
    unsigned char* out = malloc(room);
    size_t produced = 0;
    const unsigned char* in = (const unsigned char*)input;
    long long start = 0;
    /* Round -1 is the warm-up, and the clock starts on reaching round 0: with ROUNDS 3 the codec
       runs four times and three are timed. */
    for (int round = -1; round < rounds; ++round) {
        if (round == 0) {
            start = now_ns();
        }
        /* The codecs keep an unfinished group of bytes here between calls. Starting from zero
           makes each round a complete, independent run. */
        int state = 0;
        guint32 save = 0;
        if (kind == 0) {
            /* The close form also writes out the last incomplete group and its padding, so one
               call covers the whole input. */
            produced = g_mime_encoding_base64_encode_close(in, size, out, &state, &save);
        } else if (kind == 1) {
            produced = g_mime_encoding_base64_decode_step(in, size, out, &state, &save);
        } else {
            produced = g_mime_encoding_quoted_encode_close(in, size, out, &state, &save);
        }
    }
    long long elapsed = now_ns() - start;
    fprintf(stderr, "%s: %zu bytes\n", mode, produced);
    free(out);
    g_free(input);
    printf("elapsed_ns=%lld\n", elapsed);
    return 0;
}
