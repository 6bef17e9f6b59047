// Where MIME boundaries come from: a fresh random UUID text for every new body part, unless a
// test has installed its own source on the calling thread (golden messages need fixed ones).
#pragma once

#include <functional>
#include <string>

class CBoundarySource {
public:
    using Generator = std::function<std::string()>;

    // The next boundary: the installed generator's result on this thread, else
    // corvelin::NewUuidText() (36 lower-case characters, 8-4-4-4-12).
    static std::string Next();

    // Installs generator for the calling thread until this object is destroyed; sources nest,
    // the innermost one wins.
    explicit CBoundarySource(Generator generator);
    ~CBoundarySource();
    CBoundarySource(const CBoundarySource&) = delete;
    CBoundarySource& operator=(const CBoundarySource&) = delete;

private:
    Generator m_generator;
    CBoundarySource* m_outer = nullptr;
};
