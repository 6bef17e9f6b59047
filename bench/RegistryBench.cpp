// Lookups in, and the text form of, a registry of about 1.1 MB in two shapes: "wide" is many
// registered classes (the usual shape), "deep" is one key at the deepest allowed path with long
// names and many values (the shape that punishes any per-value walk of the key path).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CodePage.h"
#include "platform/ObjectRuntime.h"
#include "platform/RegistryText.h"
#include "platform/RegistryTree.h"

namespace {

namespace reg = corvelin::registry;

constexpr const char* PROG_ID = "Bench.Class";
constexpr const char* PROG_ID_CLSID = "{0EC21841-9356-450B-A259-5FCA09D733A1}";

std::string Guid(unsigned number) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", number, number * 7919u);
    return text;
}

// About 1.1 MB: 3,800 classes with their ProgID, class-id key and server key.
std::string WideRegistry() {
    std::string text = "[Bench.Class]\n@ = \"Bench\"\n[Bench.Class\\CLSID]\n@ = \"";
    text.append(PROG_ID_CLSID).append("\"\n");
    for (unsigned i = 0; i < 3800; ++i) {
        const std::string guid = Guid(i);
        const std::string progId = "Bench.Class" + std::to_string(i);
        text += "[" + progId + "]\n@ = \"Bench class\"\n[" + progId + "\\CLSID]\n@ = \"" + guid +
                "\"\n[CLSID\\" + guid + "]\n@ = \"Bench class\"\n[CLSID\\" + guid +
                "\\InprocServer32]\n@ = \"/usr/lib/bench/libbench" + std::to_string(i) +
                ".so\"\n\"ThreadingModel\" = \"Apartment\"\n";
    }
    return text;
}

// About 1.1 MB: a key 400 levels deep with names of 1,000 characters, holding 50,000 values.
std::string DeepRegistry() {
    std::string text = "[Bench.Class]\n[Bench.Class\\CLSID]\n@ = \"";
    text.append(PROG_ID_CLSID).append("\"\n[Deep");
    for (int level = 1; level < 400; ++level) {
        text += '\\' + std::string(999, 'k') + std::to_string(level % 10);
    }
    text += "]\n";
    for (int i = 0; i < 50000; ++i) {
        text += "\"v" + std::to_string(i) + "\" = \"x\"\n";
    }
    return text;
}

std::string Shape(int which) {
    return which == 0 ? WideRegistry() : DeepRegistry();
}

const char* ShapeName(int which) {
    return which == 0 ? "wide" : "deep";
}

// A registry file of the given shape in a directory of its own, named by $CORVELIN_REGISTRY
// while the object lives.
// `settled`: the file's modification time is set an hour back, so that the file's stamp alone
// vouches for the kept parse; otherwise the file is as just written.
class CBenchRegistry {
public:
    CBenchRegistry(const std::string& text, bool settled) {
        char pattern[] = "/tmp/corvelin-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_dir = pattern;
            const std::string path = m_dir + "/registry";
            std::ofstream(path, std::ios::binary) << text;
            if (settled) {
                const auto old =
                    std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
                std::filesystem::last_write_time(path, old);
            }
            setenv("CORVELIN_REGISTRY", path.c_str(), 1);
        }
    }
    ~CBenchRegistry() {
        unsetenv("CORVELIN_REGISTRY");
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }
    CBenchRegistry(const CBenchRegistry&) = delete;
    CBenchRegistry& operator=(const CBenchRegistry&) = delete;

    bool Ready() const { return !m_dir.empty(); }

private:
    std::string m_dir;
};

// Arguments: the shape, and whether the file is settled (see CBenchRegistry).
void BM_CLSIDFromProgID(benchmark::State& state) {
    const std::string text = Shape(static_cast<int>(state.range(0)));
    const bool settled = state.range(1) != 0;
    state.SetLabel(std::string(ShapeName(static_cast<int>(state.range(0)))) + ", " +
                   std::to_string(text.size() / 1024) + " KiB, " +
                   (settled ? "settled" : "just written"));
    CBenchRegistry registry(text, settled);
    const std::u16string progId = corvelin::ToWide(PROG_ID);
    for (auto _ : state) {
        CLSID clsid{};
        if (!registry.Ready() || CLSIDFromProgID(progId.c_str(), &clsid) != S_OK) {
            state.SkipWithError("CLSIDFromProgID failed");
            break;
        }
        benchmark::DoNotOptimize(clsid);
    }
}
BENCHMARK(BM_CLSIDFromProgID)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ParseRegistryText(benchmark::State& state) {
    const std::string text = Shape(static_cast<int>(state.range(0)));
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        reg::CRegistryTree tree;
        if (!reg::CRegistryText::Parse(text, &tree, nullptr)) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseRegistryText)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_FormatRegistryText(benchmark::State& state) {
    reg::CRegistryTree tree;
    const std::string text = Shape(static_cast<int>(state.range(0)));
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
    if (!reg::CRegistryText::Parse(text, &tree, nullptr)) {
        state.SkipWithError("the text did not parse");
        return;
    }
    // Every key has a section headed by its full path, so the deep shape formats to far more
    // text than it was read from; the rate counts what is written.
    std::size_t written = 0;
    for (auto _ : state) {
        const std::string formatted = reg::CRegistryText::Format(tree);
        written = formatted.size();
        benchmark::DoNotOptimize(formatted.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written));
}
BENCHMARK(BM_FormatRegistryText)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
