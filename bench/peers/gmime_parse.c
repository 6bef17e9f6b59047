/* GMime 3 reading the corpus of bench/make_parse_inputs.py, as the peer of parse_bench: every
 * message parsed, its header properties read, and every part decoded.
 *
 *   gmime_parse [--calls N] CORPUS
 *
 * Reads all messages once to warm up, then times one more reading of all of them and prints
 * "elapsed_ns=<nanoseconds>" as its only output. With --calls, N readings are timed in the one
 * process (no warm-up: the first is one of them) and their median printed. The messages are handed to GMime in memory
 * streams made before the clock starts, so the timing holds no file reading and no copy. */
#include <gmime/gmime.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Measures how long GMime takes to parse and walk a set of messages held in memory. read_corpus
   splits the input into one byte array per message; read_all passes each to read_message, which
   parses it, touches its headers and sends its parts through decode_part. Every step adds lengths
   to a sum, which travels back up to main so that the work has a used result. The arrays belong to
   the corpus and stay unchanged between readings, so the same set can be read repeatedly until
   main releases it. */
struct corpus {
    GByteArray **messages;
    size_t count;
};

/* The input is a run of records, each a decimal length, a newline, and that many bytes. For
   "5\nhello3\nabc" the first length is 5, pos moves to 2, the bytes 2 to 6 are copied, and the
   next record starts at 7. A cut-off record ends the loop and the messages before it are kept; the
   result is nonzero only if there is at least one. */
static int read_corpus(const char *path, struct corpus *corpus) {
    gchar *data = NULL;
    gsize size = 0;
    if (!g_file_get_contents(path, &data, &size, NULL)) {
        return 0;
    }
    size_t capacity = 16;
    corpus->messages = malloc(capacity * sizeof *corpus->messages);
    corpus->count = 0;
    gsize pos = 0;
    while (pos < size) {
        const char *line_end = memchr(data + pos, '\n', size - pos);
        if (line_end == NULL) {
            break;
        }
        const gsize length = strtoull(data + pos, NULL, 10);
        pos = (gsize)(line_end - data) + 1;
        /* Comparing with the bytes left, instead of adding length to pos, cannot wrap around on a
           huge length. */
        if (length > size - pos) {
            break;
        }
        if (corpus->count == capacity) {
            capacity *= 2;
            corpus->messages = realloc(corpus->messages, capacity * sizeof *corpus->messages);
        }
        GByteArray *message = g_byte_array_sized_new((guint)length);
        g_byte_array_append(message, (const guint8 *)data + pos, (guint)length);
        corpus->messages[corpus->count++] = message;
        pos += length;
    }
    g_free(data);
    return corpus->count > 0;
}

/* Called by g_mime_message_foreach for the objects in the message's tree, with user_data pointing
   at the sum of read_message. Containers such as multiparts have no content of their own and are
   passed over. */
static void decode_part(GMimeObject *parent, GMimeObject *object, gpointer user_data) {
    (void)parent;
    size_t *sum = user_data;
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart *part = GMIME_PART(object);
    const char *name = g_mime_part_get_filename(part);
    *sum += name != NULL ? strlen(name) : 0;
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (content == NULL) {
        return;
    }
    /* The null stream throws the bytes away but counts them, so the part is fully decoded without
       the cost of storing it. */
    GMimeStream *sink = g_mime_stream_null_new();
    g_mime_data_wrapper_write_to_stream(content, sink);
    *sum += (size_t)GMIME_STREAM_NULL(sink)->written;
    g_object_unref(sink);
}

static size_t address_length(InternetAddressList *list) {
    if (list == NULL) {
        return 0;
    }
    /* FALSE asks for readable text without header encoding. The string is newly allocated, so it
       is freed here once measured. */
    char *text = internet_address_list_to_string(list, NULL, FALSE);
    const size_t length = text != NULL ? strlen(text) : 0;
    g_free(text);
    return length;
}

static size_t read_message(GByteArray *bytes) {
    GMimeStream *stream = g_mime_stream_mem_new_with_byte_array(bytes);
    /* Without ownership the stream leaves the byte array alive when it is finalised; the next
       reading parses the same array again. */
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
    size_t sum = 0;
    /* A message that fails to parse adds 0 to the total and does not stop the run. */
    if (message != NULL) {
        const char *subject = g_mime_message_get_subject(message);
        sum += subject != NULL ? strlen(subject) : 0;
        sum += address_length(g_mime_message_get_from(message));
        sum += address_length(g_mime_message_get_reply_to(message));
        sum += address_length(g_mime_message_get_to(message));
        sum += address_length(g_mime_message_get_cc(message));
        sum += address_length(g_mime_message_get_bcc(message));
        /* Adds 1 when there is a date and 0 when there is none. */
        sum += g_mime_message_get_date(message) != NULL;
        const char *priority = g_mime_object_get_header(GMIME_OBJECT(message), "X-Priority");
        sum += priority != NULL ? strlen(priority) : 0;
        g_mime_message_foreach(message, decode_part, &sum);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return sum;
}

static size_t read_all(const struct corpus *corpus) {
    size_t sum = 0;
    for (size_t i = 0; i < corpus->count; ++i) {
        sum += read_message(corpus->messages[i]);
    }
    return sum;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Yields -1, 0 or 1 by comparison, since a long long difference could be cut off when returned as
   int. */
static int by_value(const void *a, const void *b) {
    const long long x = *(const long long *)a, y = *(const long long *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
    int calls = 0;
    /* The option is accepted only with exactly one corpus path after it; the shift then leaves
       argc at 2, as if it had not been given. */
    if (argc == 4 && strcmp(argv[1], "--calls") == 0) {
        calls = atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc != 2 || calls < 0) {
        fprintf(stderr, "usage: %s [--calls N] CORPUS\n", argv[0]);
        return 2;
    }
    g_mime_init();
    struct corpus corpus;
    if (!read_corpus(argv[1], &corpus)) {
        fprintf(stderr, "%s: no messages in %s\n", argv[0], argv[1]);
        return 1;
    }
    /* Being volatile, the variable forces each total to be stored, so the compiler cannot discard
       the readings as unused. */
    volatile size_t sink = 0;
    /* A count of 0, the value without the option, selects the single timed reading after a
       warm-up. */
    if (calls == 0) {
        sink = read_all(&corpus);
        const long long start = now_ns();
        sink = sink + read_all(&corpus);
        printf("elapsed_ns=%lld\n", now_ns() - start);
    } else {
        long long *times = malloc(sizeof *times * (size_t)calls);
        fprintf(stderr, "calls (ms):");
        for (int i = 0; i < calls; ++i) {
            const long long start = now_ns();
            sink = sink + read_all(&corpus);
            times[i] = now_ns() - start;
            /* Printed after the clock is read, so the output does not count, and before sorting,
               so the times appear in the order they ran. */
            fprintf(stderr, " %.2f", (double)times[i] / 1e6);
        }
        fprintf(stderr, "\n");
        qsort(times, (size_t)calls, sizeof *times, by_value);
        /* The middle of the sorted times: index 2 of 5, or the upper middle value, index 2, of 4. */
        printf("elapsed_ns=%lld\n", times[calls / 2]);
        free(times);
    }
    for (size_t i = 0; i < corpus.count; ++i) {
        g_byte_array_unref(corpus.messages[i]);
    }
    free(corpus.messages);
    g_mime_shutdown();
    return 0;
}
