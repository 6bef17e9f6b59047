// bench-codec base64-encode|base64-decode|qp-encode FILE ROUNDS
//
// The codecs alone (they need no component): base64 in 76-character lines as attachments are
// written, base64 decoding of such text, and quoted-printable encoding of a text. The file is
// read first; one round warms up, then ROUNDS rounds are timed.
#include <cstring>
#include <string>

#include "bench/corvelin/Client.h"
#include "encoding/Base64Codec.h"
#include "encoding/QuotedPrintable.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: bench-codec base64-encode|base64-decode|qp-encode FILE ROUNDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string input = bench::ReadFile(argv[2]);
    const int rounds = std::atoi(argv[3]);
    const auto size = static_cast<DWORD>(input.size());
    corvelin::CBase64Codec codec;
    std::size_t produced = 0;
    auto once = [&] {
        if (mode == "base64-encode") {
            codec.EncodeLines(input.data(), size, 76);
            produced = codec.GetEncodedSize();
        } else if (mode == "base64-decode") {
            codec.Decode(input.data(), size);
            produced = codec.GetDecodedSize();
        } else if (mode == "qp-encode") {
            produced = corvelin::EncodeQuotedPrintable(input).size();
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            std::exit(2);
        }
    };
    once();
    const std::int64_t start = bench::NowNs();
    for (int i = 0; i < rounds; ++i) {
        once();
    }
    const std::int64_t elapsed = bench::NowNs() - start;
    std::fprintf(stderr, "%s: %zu bytes\n", mode.c_str(), produced);
    bench::PrintElapsed(elapsed);
    return 0;
}
