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

// An estimate that fell short doubles the room rather than growing by each piece.
bool CBstrSink::Append(std::string_view piece) {
    if (m_writer == nullptr) {
        Expect(piece.size());
    }
    if (piece.size() > m_limit - m_appended) {
        const std::uint64_t needed = static_cast<std::uint64_t>(m_appended) + piece.size();
        const std::uint64_t doubled = std::max<std::uint64_t>(needed, 2 * std::uint64_t{m_limit});
        const std::size_t limit = static_cast<std::size_t>(std::min(doubled, MOST_BYTES));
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

void CBstrSink::Rewind() {
    if (m_writer != nullptr) {
        m_writer->Rewind(m_mark);
        m_appended = m_mark.bytes;
    }
}

BSTR CBstrSink::Finish() {
    if (m_writer == nullptr) {
        Expect(0);
    }
    return m_writer->Finish();
}
