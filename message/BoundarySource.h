// Where MIME boundaries come from: a fresh random UUID text for every new body part, unless a
// test has installed its own source (golden messages need fixed ones). The installed source is
// process-wide, not per thread: this code also lives in the component library, which is unloaded
// when idle, and thread-local storage of an unloaded library leaves stale records behind that
// LeakSanitizer's scan at process exit can crash on. Tests that install one compose on one thread.
#pragma once

#include <functional>
#include <string>

class CBoundarySource {
public:
    using Generator = std::function<std::string()>;

    // The next boundary: the installed generator's result, else
    // corvelin::NewUuidText() (36 lower-case characters, 8-4-4-4-12).
    static std::string Next();

    // Installs generator until this object is destroyed; sources nest, the innermost one wins.
    explicit CBoundarySource(Generator generator);
    ~CBoundarySource();
    CBoundarySource(const CBoundarySource&) = delete;
    CBoundarySource& operator=(const CBoundarySource&) = delete;

private:
    Generator m_generator;
    CBoundarySource* m_outer = nullptr;
};
