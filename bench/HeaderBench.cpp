// The reading of header values (encoded words, field lookup) and the writing of fields too long
// for one line, at sizes a factor of ten apart, so that linear cost shows as a constant rate
// (bytes per second) across the rows.
#include <benchmark/benchmark.h>

#include <string>

#include "encoding/EncodedWordDecoder.h"
#include "message/MailMessage.h"
#include "mime/HeaderFields.h"

namespace {

// A subject of n encoded words, every third of them an opener that never closes.
std::string Words(std::int64_t n) {
    std::string text;
    for (std::int64_t i = 0; i < n; ++i) {
        text += i % 3 == 0 ? "=?utf-8?Q?open " : "=?utf-8?Q?caf=C3=A9_au_lait?= ";
    }
    return text;
}

void BM_DecodeEncodedWords(benchmark::State& state) {
    const std::string words = Words(state.range(0));
    for (auto _ : state) {
        std::string text = words;
        corvelin::DecodeEncodedWords(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_DecodeEncodedWords)->Arg(1000)->Arg(10000)->Arg(100000);

// The last of n header lines, found by name.
void BM_GetHeaderField(benchmark::State& state) {
    std::string header;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        header += "Received: from relay" + std::to_string(i) + ".example.invalid by mx\r\n";
    }
    header += "Subject: found\r\n\r\nbody";
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvelin::GetHeaderField(header, "Subject"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(header.size()));
}
BENCHMARK(BM_GetHeaderField)->Arg(100)->Arg(1000)->Arg(10000);

// The header of a message with a subject of n bytes (8-bit, so it is split into encoded words)
// and n / 32 recipients (folded between addresses).
void BM_BuildFoldedHeader(benchmark::State& state) {
    CMailMessage message;
    message.m_subject.assign(static_cast<std::size_t>(state.range(0)), '\xE9');
    for (std::int64_t i = 0; i < state.range(0) / 32; ++i) {
        message.AddRecipient(CMailAddress("", "user" + std::to_string(i) + "@example.test"),
                             RecipientTo);
    }
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string header = message.BuildHeader();
        size = header.size();
        benchmark::DoNotOptimize(header.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_BuildFoldedHeader)->Arg(100000)->Arg(1000000)->Arg(10000000);

}  // namespace

BENCHMARK_MAIN();
