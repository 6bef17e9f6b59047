// A text sink that appends to a string.
#pragma once

#include <string>

#include "message/TextSink.h"

class CStringSink : public CTextSink {
public:
    explicit CStringSink(std::string& text) : m_text(text) {}

    // Reserves room for the expected bytes after what the string holds.
    void Expect(std::uint64_t bytes) override;
    bool Append(std::string_view piece) override;
    void Mark() override { m_mark = m_text.size(); }
    bool Rewind() override {
        m_text.resize(m_mark);
        return true;
    }

private:
    std::string& m_text;
    std::size_t m_mark = 0;
};
