// Reading one large reply through the reply reader and its buffer, from an in-memory source
// that hands out 64 KiB per receive (as a socket under a fast peer does). Three sizes show that
// the cost grows linearly with the reply: the buffer doubles instead of growing by one step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogue/ByteSource.h"
#include "dialogue/MarkerFramer.h"
#include "dialogue/ReplyReader.h"

namespace {

class CReplySource : public CByteSource {
public:
    explicit CReplySource(const std::string& reply) : m_reply(reply) {}
    bool WaitReadable(DWORD /*timeoutMs*/, bool& readable) override {
        readable = true;
        return true;
    }
    long Receive(void* buffer, std::size_t capacity) override {
        const std::size_t count = std::min({capacity, CHUNK, m_reply.size() - m_at});
        std::memcpy(buffer, m_reply.data() + m_at, count);
        m_at += count;
        return static_cast<long>(count);
    }

private:
    static constexpr std::size_t CHUNK = 64 * 1024;
    const std::string& m_reply;
    std::size_t m_at = 0;
};

// A multi-line reply of the given size: 78-byte lines, then the end-of-data line.
std::string MultiLineReply(std::size_t size) {
    std::string reply = "+OK message follows\r\n";
    const std::string line = std::string(76, 'm') + "\r\n";
    while (reply.size() + line.size() + 3 < size) {
        reply += line;
    }
    reply += ".\r\n";
    return reply;
}

void BM_ReadLargeReply(benchmark::State& state) {
    const std::string reply = MultiLineReply(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CReplySource source(reply);
        CReplyReader reader(source);
        char start[1000];
        char* grown = nullptr;
        CReplyBuffer buffer(start, sizeof start, &grown, 32000);
        CMarkerFramer endOfData("\r\n.\r\n");
        const CReplyReader::Status status =
            reader.Read(buffer, endOfData, CReplyReader::Limits::ForBulk(2000, 64 << 20));
        if (status != CReplyReader::Status::Complete || buffer.View().size() != reply.size()) {
            state.SkipWithError("the reply did not arrive whole");
        }
        benchmark::DoNotOptimize(buffer.View().data());
        delete[] grown;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ReadLargeReply)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
