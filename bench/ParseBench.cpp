// The reading of received messages, timed side by side with other MIME readers
// (bench/peers/): every property that the import of a message reads, the body split into text,
// HTML and attachments, and every attachment byte.
//
//   parse_bench CORPUS
//
// CORPUS is written by bench/make_parse_inputs.py: messages, each preceded by its length on a
// line of its own. The program reads all of them once to warm up, then times one more reading of
// all of them and prints "elapsed_ns=<nanoseconds>" as its only output.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "mime/MessageFields.h"
#include "mime/MimeParser.h"
#include "mime/ParsedHeader.h"

namespace {

std::vector<std::string_view> SplitCorpus(std::string_view corpus) {
    std::vector<std::string_view> messages;
    std::size_t pos = 0;
    while (pos < corpus.size()) {
        const std::size_t lineEnd = corpus.find('\n', pos);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        const std::size_t length = std::stoul(std::string(corpus.substr(pos, lineEnd - pos)));
        messages.push_back(corpus.substr(lineEnd + 1, length));
        pos = lineEnd + 1 + length;
    }
    return messages;
}

// What the import of one message reads, as it reads it: the header block once, for the parser
// and every property; returns a sum of sizes so nothing is optimised away.
std::size_t ReadMessage(std::string_view raw) {
    using namespace corvelin;
    const CParsedHeader header(raw);
    std::size_t sum = header.GetContentCharset().size();
    for (const char* name : {"From", "Subject", "To", "CC", "BCC"}) {
        sum += header.Get(name).size();
    }
    sum += GetReplyAddress(header).size();
    LONG priority = 0;
    sum += ReadPriorityField(header, priority) ? static_cast<std::size_t>(priority) : 0;
    std::int64_t time = 0;
    sum += ReadDateField(header, time) ? 1 : 0;
    std::unique_ptr<CParsedAttachment> list;
    CMimeParser parser;
    parser.ParseBody(header, list);
    sum += parser.GetText().size() + parser.GetHTML().size() + parser.GetCharset().size();
    for (const CParsedAttachment* record = list.get(); record != nullptr;
         record = record->m_next.get()) {
        sum += record->m_name.size() + record->m_dataSize;
        for (DWORD i = 0; i < record->m_dataSize; i += 4096) {
            sum += record->m_data[i];
        }
    }
    return sum;
}

std::size_t ReadAll(const std::vector<std::string_view>& messages) {
    std::size_t sum = 0;
    for (const std::string_view message : messages) {
        sum += ReadMessage(message);
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
        return 2;
    }
    // Read at its exact size, so that the peak memory of a run is the corpus and the reading.
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    std::string corpus(static_cast<std::size_t>(std::max<std::streamoff>(0, file.tellg())), '\0');
    file.seekg(0);
    file.read(corpus.data(), static_cast<std::streamsize>(corpus.size()));
    const std::vector<std::string_view> messages = SplitCorpus(corpus);
    if (messages.empty()) {
        std::fprintf(stderr, "%s: no messages in %s\n", argv[0], argv[1]);
        return 1;
    }
    volatile std::size_t sink = ReadAll(messages);
    const auto start = std::chrono::steady_clock::now();
    sink = sink + ReadAll(messages);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("elapsed_ns=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
