// Loading large type-library texts: many types that refer to one another by name, and one
// interface with as many members as a type can describe.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/TypeLib.h"

namespace {

constexpr const char* HEAD =
    "CVTLB1\nlibrary\t{536A3217-1E55-453C-8DA7-24837B2BE768}\tBench\t1.0\t0\tBench library\t\n";

std::string Guid(unsigned number) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", number, number * 7919u);
    return text;
}

// About 5.9 MB: 22,000 dual interfaces of three members each, whose results and arguments name
// interfaces further down (so every name is resolved once all types are known).
std::string ManyTypes() {
    constexpr unsigned TYPES = 22000;
    std::string text = HEAD;
    for (unsigned i = 0; i < TYPES; ++i) {
        const std::string next = "IBenchInterface" + std::to_string((i * 7 + 1) % TYPES);
        const std::string other = "IBenchInterface" + std::to_string((i * 13 + 5) % TYPES);
        text += "interface\t" + Guid(i) + "\tIBenchInterface" + std::to_string(i) +
                "\tA benchmark interface\tdual\n";
        text += "member\t1\tget\tNext\t" + next + "\tThe next one\n";
        text +=
            "member\t2\tmethod\tLink\tvoid\tLinks two\tFirst:" + next + "\tSecond:" + other + "\n";
        text += "member\t3\tput\tName\tvoid\tA name\t:BSTR\n";
    }
    return text;
}

// One dispatch interface with 65,535 members, the most a type description can count.
std::string WidestInterface() {
    std::string text = HEAD;
    text += "interface\t" + Guid(1) + "\tIWide\tThe widest\tdispatch\n";
    for (unsigned i = 0; i < 65535; ++i) {
        text += "member\t" + std::to_string(i + 1) + "\tmethod\tM" + std::to_string(i) +
                "\tLONG\t\tValue:LONG\n";
    }
    return text;
}

void BM_LoadTypeLibFromText(benchmark::State& state) {
    const std::string text = state.range(0) == 0 ? ManyTypes() : WidestInterface();
    state.SetLabel(std::string(state.range(0) == 0 ? "many types" : "widest interface") + ", " +
                   std::to_string(text.size() / 1024) + " KiB");
    for (auto _ : state) {
        ITypeLib* lib = nullptr;
        if (corvelin::LoadTypeLibFromText(text, &lib) != S_OK) {
            state.SkipWithError("the library did not load");
            break;
        }
        lib->Release();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadTypeLibFromText)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
