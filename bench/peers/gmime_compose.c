/* gmime_compose [--calls N] [--prose FILE] --attach FILE | --text FILE
 *
 * GMime composing the message that bench-compose asks Corvelin for: a text part in
 * quoted-printable (a short line, or the UTF-8 prose of --prose) and FILE attached in base64 (or
 * FILE's contents as a quoted-printable text part beside a short HTML part), written out as one
 * MIME text in memory. CALLS compositions (7 unless told) are timed in one process, and their
 * median printed as "elapsed_ns=<n>"; the attached file is opened and read within each. */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Builds a fixed message over and over and times each round on the monotonic clock. main settles
   the options, loads the prose or text into memory once, and calls compose in a loop; compose gets
   its parts from text_part and attachment, joins them under a multipart, and serialises the tree
   to a memory stream whose length it returns. Both helpers hand their caller the one reference to
   a new part, which compose drops once the tree holds its own. g_mime_init has to run before the
   first compose, and g_mime_shutdown after the last. */
static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The bytes are copied into a memory stream, so the caller keeps its buffer and can pass the same
   one on every call. The charset set here is only a label: nothing converts the text. */
static GMimeTextPart* text_part(const char* text, size_t size) {
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text, size);
    /* The default encoding declares the stream's bytes as not yet encoded; the quoted-printable
       set below is applied when the message is written. */
    GMimeDataWrapper* content =
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content((GMimePart*)part, content);
    g_mime_text_part_set_charset(part, "iso-8859-1");
    g_mime_part_set_content_encoding((GMimePart*)part, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    /* The part holds the wrapper and the wrapper holds the stream, so these local references can
       go. */
    g_object_unref(content);
    g_object_unref(stream);
    return part;
}

static GMimePart* attachment(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        perror(path);
        exit(1);
    }
    GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
    /* The stream takes over the descriptor and closes it when it is finalised, which happens once
       compose releases the message. The contents are read when the message is written, not here. */
    GMimeStream* stream = g_mime_stream_fs_new(fd);
    GMimeDataWrapper* content =
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    g_mime_part_set_filename(part, "attachment.bin");
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_object_unref(content);
    g_object_unref(stream);
    return part;
}

/* One message, composed and written; returns the size of the text. */
static size_t compose(int attach, const char* path, const char* text, size_t text_size,
                      const char* prose, size_t prose_size) {
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "Bench Sender",
                               "sender@example.test");
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, "Ann Reader", "ann@example.test");
    g_mime_message_set_subject(message, "Side by side", NULL);
    /* The prose matters only in this branch; the other one takes its body from text alone. */
    if (attach) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        /* The length 23 is the 21 characters of the sentence plus CR and LF, without the
           terminating zero. */
        GMimeTextPart* body = prose != NULL ? text_part(prose, prose_size)
                                            : text_part("The file is attached.\r\n", 23);
        if (prose != NULL) {
            /* Replaces the iso-8859-1 label that text_part gave, since the prose is UTF-8. */
            g_mime_text_part_set_charset(body, "utf-8");
        }
        GMimePart* file = attachment(path);
        g_mime_multipart_add(mixed, (GMimeObject*)body);
        g_mime_multipart_add(mixed, (GMimeObject*)file);
        g_mime_message_set_mime_part(message, (GMimeObject*)mixed);
        /* Adding a part to the multipart, and the multipart to the message, takes a reference each
           time, so releasing the message later frees the whole tree. */
        g_object_unref(body);
        g_object_unref(file);
        g_object_unref(mixed);
    } else {
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        GMimeTextPart* body = text_part(text, text_size);
        static const char html[] = "<p>The text is the other part.</p>";
        /* The size less one leaves out the array's terminating zero, which would otherwise become
           part of the body. */
        GMimeTextPart* other = text_part(html, sizeof html - 1);
        g_mime_object_set_content_type_parameter((GMimeObject*)other, "charset", "iso-8859-1");
        GMimeContentType* type = g_mime_content_type_parse(NULL, "text/html");
        /* text_part makes a text/plain part, so its type is replaced to have it announced as HTML. */
        g_mime_object_set_content_type((GMimeObject*)other, type);
        g_object_unref(type);
        /* In multipart/alternative the plainest form comes first and the richest last, so the
           order of these two calls matters. */
        g_mime_multipart_add(alternative, (GMimeObject*)body);
        g_mime_multipart_add(alternative, (GMimeObject*)other);
        g_mime_message_set_mime_part(message, (GMimeObject*)alternative);
        g_object_unref(body);
        g_object_unref(other);
        g_object_unref(alternative);
    }
    GMimeStream* out = g_mime_stream_mem_new();
    /* Encoding happens here: the attachment is read from its descriptor and turned into base64 as
       it is written. */
    g_mime_object_write_to_stream((GMimeObject*)message, NULL, out);
    size_t size = (size_t)g_mime_stream_length(out);
    g_object_unref(out);
    g_object_unref(message);
    return size;
}

/* Compares instead of subtracting, because the difference of two long long values may not fit the
   int that qsort expects. */
static int by_value(const void* a, const void* b) {
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    int calls = 7;
    gchar* prose = NULL;
    gsize prose_size = 0;
    if (argc >= 3 && strcmp(argv[1], "--calls") == 0) {
        calls = atoi(argv[2]);
        /* Dropping two arguments moves the next option to argv[1]: with "--calls 5 --attach f",
           argc goes from 5 to 3. --calls is therefore recognised only ahead of --prose. */
        argc -= 2;
        argv += 2;
    }
    if (argc >= 3 && strcmp(argv[1], "--prose") == 0) {
        if (!g_file_get_contents(argv[2], &prose, &prose_size, NULL)) {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        argc -= 2;
        argv += 2;
    }
    /* atoi gives 0 for text that is no number, so that is turned away here along with zero and
       negative counts. */
    if (argc != 3 || calls < 1 ||
        (strcmp(argv[1], "--attach") != 0 && strcmp(argv[1], "--text") != 0)) {
        fprintf(stderr, "usage: gmime_compose [--calls N] [--prose FILE] --attach FILE | --text FILE\n");
        return 2;
    }
    int attach = strcmp(argv[1], "--attach") == 0;
    g_mime_init();
    gchar* text = NULL;
    gsize text_size = 0;
    if (!attach && !g_file_get_contents(argv[2], &text, &text_size, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    long long* times = malloc(sizeof *times * (size_t)calls);
    size_t size = 0;
    fprintf(stderr, "calls (ms):");
    for (int i = 0; i < calls; ++i) {
        long long start = now_ns();
        size = compose(attach, argv[2], text, text_size, prose, prose_size);
        times[i] = now_ns() - start;
        fprintf(stderr, " %.2f", (double)times[i] / 1e6);
    }
    fprintf(stderr, "\ncomposed: %zu bytes\n", size);
    qsort(times, (size_t)calls, sizeof *times, by_value);
    /* With 7 calls this is index 3, the fourth smallest; with an even count such as 4 it is index
       2, the upper of the two middle values. */
    printf("elapsed_ns=%lld\n", times[calls / 2]);
    free(times);
    g_free(text);
    g_free(prose);
    g_mime_shutdown();
    return 0;
}
