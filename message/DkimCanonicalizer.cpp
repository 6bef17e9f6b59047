#include "message/DkimCanonicalizer.h"

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"

namespace corvelin {

namespace {

// The value unfolded (§3.4.2: inside a field every CR LF stands before white space and goes),
// each run of white space one space, none at either end.
void AppendRelaxedValue(std::string_view value, std::string& out) {
    bool space = false;
    bool started = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (IsSpaceOrTab(c)) {
            space = started;
            continue;
        }
        if (space) {
            out.push_back(' ');
            space = false;
        }
        out.push_back(c);
        started = true;
    }
}

}  // namespace

std::string CanonicalHeaderField(std::string_view field, DkimCanonicalization canonicalization) {
    const bool ended = field.size() >= 2 && field.substr(field.size() - 2) == "\r\n";
    if (canonicalization == DkimCanonicalization::Simple) {
        return std::string(field) + (ended ? "" : "\r\n");
    }
    if (ended) {
        field.remove_suffix(2);
    }
    const std::size_t colon = field.find(':');
    std::string_view name = field.substr(0, colon);
    while (!name.empty() && IsSpaceOrTab(name.back())) {
        name.remove_suffix(1);
    }
    std::string text = AsciiLowerCopy(name);
    text.push_back(':');
    if (colon != std::string_view::npos) {
        AppendRelaxedValue(field.substr(colon + 1), text);
    }
    text.append("\r\n");
    return text;
}

// Anything but a line end, and (relaxed) but white space: the line ends and the white space
// waiting before it belong to the body after all.
void CDkimBodyCanonicalizer::Content(char c, std::string& out) {
    for (; m_pendingLineEnds > 0; --m_pendingLineEnds) {
        out.append("\r\n");
    }
    if (m_pendingSpace) {
        out.push_back(' ');
        m_pendingSpace = false;
    }
    out.push_back(c);
    m_wroteAny = true;
}

void CDkimBodyCanonicalizer::Append(std::string_view piece, std::string& out) {
    for (char c : piece) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                m_pendingSpace = false;  // white space at the end of a line
                ++m_pendingLineEnds;
                continue;
            }
            Content('\r', out);
        }
        if (c == '\r') {
            m_pendingCr = true;
        } else if (m_relaxed && IsSpaceOrTab(c)) {
            m_pendingSpace = true;
        } else {
            Content(c, out);
        }
    }
}

void CDkimBodyCanonicalizer::Finish(std::string& out) {
    if (m_pendingCr) {
        m_pendingCr = false;
        Content('\r', out);
    }
    m_pendingSpace = false;
    if (m_wroteAny || !m_relaxed) {
        out.append("\r\n");
    }
}

}  // namespace corvelin
