// Throughput of the outgoing text encoders and the base64 coder.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "encoding/Base64Codec.h"
#include "encoding/QuotedPrintable.h"

namespace {

// Prose-like lines of varying length with some 8-bit letters, "=" signs and long unbroken runs.
std::string MixedText(std::size_t size) {
    std::mt19937 random(7);
    static const char* const WORDS[] = {"mail",
                                        "caf\xE9",
                                        "a=b",
                                        "Stra\xDF"
                                        "e",
                                        "the",
                                        "quoted",
                                        "printable",
                                        "x",
                                        "\xFC\xDF",
                                        "encoding"};
    std::string text;
    text.reserve(size + 128);
    std::size_t line = 0;
    while (text.size() < size) {
        const char* word = WORDS[random() % 10];
        text += word;
        line += std::char_traits<char>::length(word);
        if (line > 40 + random() % 100) {
            text += "\r\n";
            line = 0;
        } else {
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

void BM_EncodeQuotedPrintable(benchmark::State& state) {
    const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvelin::EncodeQuotedPrintable(text));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeQuotedPrintable)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// Prose in stored form: mostly plain lines, an 8-bit letter and a "=" now and then, a period
// starting every other line (doubled, as the text part stores it).
std::string Prose(std::size_t size) {
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        text += "A line of ordinary text with a caf\xE9 and a = sign.\r\n.leading period\r\n";
    }
    text.resize(size);
    return text;
}

// The text-part path: a stored text appended to the message's buffer, reserved once. Prose (0),
// and the denser mixed text (1).
void BM_AppendQuotedPrintable(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string text = state.range(1) == 0 ? Prose(size) : MixedText(size);
    std::string out;
    out.reserve(text.size() * 2);
    for (auto _ : state) {
        out.clear();
        corvelin::AppendQuotedPrintable(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendQuotedPrintable)
    ->Args({1 << 20, 0})
    ->Args({16 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({16 << 20, 1})
    ->Unit(benchmark::kMillisecond);

std::string RandomBytes(std::size_t size) {
    std::mt19937_64 random(11);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

void BM_Base64Encode(benchmark::State& state) {
    const std::string data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    corvelin::CBase64Codec codec;
    for (auto _ : state) {
        codec.Encode(data.data(), static_cast<DWORD>(data.size()));
        benchmark::DoNotOptimize(codec.GetEncodedData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The attachment path: 76-character lines with CR LF, straight from the caller's bytes into a
// buffer of the final size.
void BM_Base64EncodeLines(benchmark::State& state) {
    const std::string data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    std::string text(corvelin::CBase64Codec::EncodedLinesSize(data.size(), 76), '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            corvelin::CBase64Codec::EncodeLinesInto(data.data(), data.size(), 76, text.data()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64EncodeLines)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// Decodes MIME-style text (76-character lines); bytes processed count the decoded output.
void BM_Base64Decode(benchmark::State& state) {
    corvelin::CBase64Codec encoder;
    const std::string data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    encoder.Encode(data.data(), static_cast<DWORD>(data.size()));
    const std::string flat(encoder.GetEncodedData(), encoder.GetEncodedSize());
    std::string text;
    for (std::size_t i = 0; i < flat.size(); i += 76) {
        text.append(flat, i, 76).append("\r\n");
    }
    corvelin::CBase64Codec codec;
    for (auto _ : state) {
        codec.Decode(text.data(), static_cast<DWORD>(text.size()));
        benchmark::DoNotOptimize(codec.GetDecodedData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Decode)
    ->Arg(48 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
