// What the side-by-side programs share: each is run once per sample, does its warm-up, times the
// measured operation and prints exactly one line "elapsed_ns=<integer>" on stdout (diagnostics go
// to stderr). The programs that drive the component do so as any C++ client does: through the
// public header, objects created by ProgID from the registry, and their interfaces.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"

namespace bench {

inline std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void PrintElapsed(std::int64_t ns) {
    std::printf("elapsed_ns=%lld\n", static_cast<long long>(ns));
}

// Times calls runs of operation in this process and prints their median as the measured time;
// every call's time goes to stderr, so that a first call slower than the rest shows.
template <typename Operation>
void TimeCalls(int calls, Operation operation) {
    std::vector<std::int64_t> times;
    for (int i = 0; i < calls; ++i) {
        const std::int64_t start = NowNs();
        operation();
        times.push_back(NowNs() - start);
    }
    std::fprintf(stderr, "calls (ms):");
    for (const std::int64_t t : times) {
        std::fprintf(stderr, " %.2f", static_cast<double>(t) / 1e6);
    }
    std::fprintf(stderr, "\n");
    std::sort(times.begin(), times.end());
    PrintElapsed(times[times.size() / 2]);
}

// The value after flag in argv (moved past both), or fallback when argv does not start with it.
inline const char* Option(int& argc, char**& argv, const char* flag, const char* fallback) {
    if (argc >= 3 && std::strcmp(argv[1], flag) == 0) {
        const char* value = argv[2];
        argc -= 2;
        argv += 2;
        return value;
    }
    return fallback;
}

// Ends the program with a message on stderr when a call failed.
inline void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

inline std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A new object of the registered class progId, asked for the interface iid.
template <typename Interface>
Interface* Create(const char* progId, REFIID iid) {
    const std::u16string wide = corvelin::ToWide(progId);
    CLSID clsid{};
    void* object = nullptr;
    Check(CLSIDFromProgID(wide.c_str(), &clsid), progId);
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), progId);
    return static_cast<Interface*>(object);
}

// Calls setter with a BSTR of text, freed afterwards.
template <typename Object, typename Setter>
void PutText(Object* object, Setter setter, const std::string& text, const char* what) {
    BSTR value = corvelin::ToBstr(text);
    Check((object->*setter)(value), what);
    SysFreeString(value);
}

// The body of the SMTP programs' message: about 2,100 characters of text in lines of 70, so
// that the whole message is about 2.4 KB.
inline std::string SmtpBodyText() {
    std::string text;
    for (int line = 0; text.size() < 2100; ++line) {
        text += "Line " + std::to_string(line) +
                " of the side-by-side message, plain words to fill the body up.\r\n";
    }
    return text;
}

}  // namespace bench
