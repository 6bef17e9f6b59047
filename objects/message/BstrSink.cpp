#include "objects/message/BstrSink.h"

#include <algorithm>

namespace {

// No string holds more (its byte length and terminator must fit 32 bits): the writer refuses the
// rest, which fails the composition.
constexpr std::uint64_t MOST_BYTES = 0x7FFFFFFCu;

}  // namespace

void CBstrSink::Expect(std::uint64_t bytes) {
    m_limit = static_cast<std::size_t>(std::min(bytes, MOST_BYTES));
    m_writer = std::make_unique<corvelin::CBstrWriter>(m_limit);
}

// The rare piece beyond the count takes the string to what it needs and one slice more, so that
// a file that keeps growing costs a few moves rather than one per slice.
bool CBstrSink::Append(std::string_view piece) {
    if (m_writer == nullptr) {
        Expect(piece.size());
    }
    if (piece.size() > m_limit - m_appended) {
        constexpr std::uint64_t SLACK = 64 * 1024;
        const std::uint64_t needed = std::uint64_t{m_appended} + piece.size() + SLACK;
        const std::size_t limit = static_cast<std::size_t>(std::min(needed, MOST_BYTES));
        if (m_writer->Reserve(limit)) {
            m_limit = limit;
        }
    }
    if (!m_writer->Append(piece)) {
        return false;
    }
    m_appended += piece.size();
    return true;
}

void CBstrSink::Mark() {
    if (m_writer != nullptr) {
        m_mark = m_writer->Tell();
    }
}

bool CBstrSink::Rewind() {
    if (m_writer != nullptr) {
        m_writer->Rewind(m_mark);
        m_appended = m_mark.bytes;
    }
    return true;
}

BSTR CBstrSink::Finish() {
    if (m_writer == nullptr) {
        Expect(0);
    }
    return m_writer->Finish();
}
