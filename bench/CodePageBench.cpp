// Conversion of narrow text to automation strings and back with the thread's code page, the
// step every string result and argument of the objects takes (GetRaw of a large message, PutRaw).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Bstr.h"
#include "platform/BstrWriter.h"
#include "platform/CodePage.h"

namespace {

// Message-like text: ASCII lines with a Latin-1 letter now and then (one byte in 1252, two in
// UTF-8).
std::string MessageText(std::size_t size, bool utf8) {
    const std::string line = std::string("A line of base64 or text, caf") +
                             (utf8 ? "\xC3\xA9" : "\xE9") + " and more words to fill it up.\r\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    return text;
}

void BM_ToBstr(benchmark::State& state) {
    const bool utf8 = state.range(1) != 0;
    corvelin::SetThreadCodePage(utf8 ? CP_UTF8 : 1252);
    const std::string text = MessageText(static_cast<std::size_t>(state.range(0)), utf8);
    for (auto _ : state) {
        BSTR result = corvelin::ToBstr(text);
        benchmark::DoNotOptimize(result);
        SysFreeString(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    corvelin::SetThreadCodePage(1252);
}
BENCHMARK(BM_ToBstr)->Args({10 << 20, 0})->Args({10 << 20, 1})->Unit(benchmark::kMillisecond);

// The same conversion fed in pieces of 57 KiB, as a writer rendering a message would.
void BM_BstrWriter(benchmark::State& state) {
    const bool utf8 = state.range(1) != 0;
    corvelin::SetThreadCodePage(utf8 ? CP_UTF8 : 1252);
    const std::string text = MessageText(static_cast<std::size_t>(state.range(0)), utf8);
    constexpr std::size_t PIECE = 57 * 1024;
    for (auto _ : state) {
        corvelin::CBstrWriter writer(text.size());
        for (std::size_t at = 0; at < text.size(); at += PIECE) {
            writer.Append(std::string_view(text).substr(at, PIECE));
        }
        BSTR result = writer.Finish();
        benchmark::DoNotOptimize(result);
        SysFreeString(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    corvelin::SetThreadCodePage(1252);
}
BENCHMARK(BM_BstrWriter)->Args({10 << 20, 0})->Args({10 << 20, 1})->Unit(benchmark::kMillisecond);

void BM_BstrToNarrow(benchmark::State& state) {
    const bool utf8 = state.range(1) != 0;
    corvelin::SetThreadCodePage(utf8 ? CP_UTF8 : 1252);
    const std::string text = MessageText(static_cast<std::size_t>(state.range(0)), utf8);
    BSTR wide = corvelin::ToBstr(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvelin::BstrToNarrow(wide));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    SysFreeString(wide);
    corvelin::SetThreadCodePage(1252);
}
BENCHMARK(BM_BstrToNarrow)->Args({10 << 20, 0})->Args({10 << 20, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
