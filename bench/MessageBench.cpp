// Rendering of attachment bodies: reading the file, base64 and line breaking. Two sizes show that
// the cost grows linearly with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "message/MailMessage.h"

namespace {

// File and message are made once, outside the timed loop. Each pass renders the same part into a
// buffer that RenderBody hands back through its arguments, and returns it through FreeBuffer.
void BM_RenderAttachment(benchmark::State& state) {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/corvelin-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string path = dir + "/attachment.bin";
    {
        std::mt19937_64 random(5);
        std::string data(static_cast<std::size_t>(state.range(0)), '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is attached.
        std::ofstream(path, std::ios::binary) << data;
    }
    CMailMessage message;
    message.AddAttachments(path);
    CMailBodyPart* part = message.LocateAttachment(0);
    for (auto _ : state) {
        char* buffer = nullptr;
        DWORD length = 0;
        if (!part->RenderBody(buffer, length)) {
            state.SkipWithError("rendering failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
        CMailBodyPart::FreeBuffer(buffer);
    }
    // The rate counts file bytes, not the longer base64 output.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RenderAttachment)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The text part of a message: quoted-printable and the leading-period pass.
void BM_RenderTextPart(benchmark::State& state) {
    std::string text;
    // Whole pieces of 68 bytes are added, so the text can run slightly over: for 1048576 it ends
    // at 1048628, while the rate counts 1048576.
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text += "A line of ordinary text with a caf\xE9 and a = sign.\r\n.leading period\r\n";
    }
    CMailBodyPart part;
    part.SetText(text);
    for (auto _ : state) {
        char* buffer = nullptr;
        DWORD length = 0;
        part.RenderBody(buffer, length);
        benchmark::DoNotOptimize(buffer);
        CMailBodyPart::FreeBuffer(buffer);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderTextPart)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
