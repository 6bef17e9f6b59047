#include "platform/BstrWriter.h"

#include <algorithm>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/Cp1252.h"
#include "platform/Utf8.h"

namespace corvelin {

namespace {

constexpr UINT CP_1252 = 1252;

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// How many bytes the sequence that lead begins takes at most.
std::size_t SequenceLength(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The length of an unfinished sequence at the end of bytes: a lead byte among the last three
// whose sequence needs more bytes than follow it.
std::size_t UnfinishedTail(std::string_view bytes) {
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, bytes.size()); ++k) {
        const char c = bytes[bytes.size() - k];
        if (!IsContinuation(c)) {
            return SequenceLength(c) > k ? k : 0;
        }
    }
    return 0;
}

}  // namespace

CBstrWriter::CBstrWriter(std::size_t maxBytes) : m_codePage(GetACP()), m_maxBytes(maxBytes) {
    if (m_codePage == CP_1252 || m_codePage == CP_UTF8) {
        m_text = maxBytes <= 0x7FFFFFFFu ? AllocBstrToFill(static_cast<UINT>(maxBytes)) : nullptr;
        m_failed = m_text == nullptr;
    }
}

CBstrWriter::~CBstrWriter() {
    SysFreeString(m_text);
}

bool CBstrWriter::Append(std::string_view piece) {
    if (m_failed || piece.size() > m_maxBytes - m_bytes) {
        m_failed = true;
        return false;
    }
    m_bytes += piece.size();
    if (m_codePage == CP_1252) {
        return Convert(piece);
    }
    if (m_codePage != CP_UTF8) {
        m_pending.append(piece);  // stateful and multi-byte pages convert at the end, whole
        return true;
    }
    return AppendUtf8(piece);
}

// A sequence split between pieces is converted once its bytes are together: what the pending
// one still lacks are continuation bytes, which can begin no sequence of their own, and the
// decoder never looks beyond a sequence's own bytes, so the result is that of the whole text.
bool CBstrWriter::AppendUtf8(std::string_view piece) {
    if (!m_pending.empty()) {
        const std::size_t lacking = SequenceLength(m_pending[0]) - m_pending.size();
        std::size_t take = 0;
        while (take < lacking && take < piece.size() && IsContinuation(piece[take])) {
            ++take;
        }
        m_pending.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (piece.empty() && take < lacking) {
            return true;  // still unfinished
        }
        Convert(m_pending);
        m_pending.clear();
    }
    const std::size_t tail = UnfinishedTail(piece);
    m_pending.assign(piece.substr(piece.size() - tail));
    return Convert(piece.substr(0, piece.size() - tail));
}

bool CBstrWriter::Convert(std::string_view bytes) {
    if (m_codePage == CP_1252) {
        cp1252::DecodeInto(bytes, m_text + m_length);
        m_length += bytes.size();
        return true;
    }
    bool invalid = false;
    m_length =
        static_cast<std::size_t>(utf8::DecodeInto(bytes, m_text + m_length, invalid) - m_text);
    return true;
}

BSTR CBstrWriter::Finish() {
    BSTR result = nullptr;
    if (!m_failed && m_text != nullptr) {
        Convert(m_pending);
        result = ShrinkBstr(m_text, static_cast<UINT>(m_length));
        m_text = nullptr;
    } else if (!m_failed) {
        result = ToBstr(m_pending);
    }
    SysFreeString(m_text);
    m_text = nullptr;
    m_pending.clear();
    m_failed = true;
    return result;
}

}  // namespace corvelin
