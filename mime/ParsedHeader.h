// A header block read once into its fields, for a reader that looks up many of them: the import
// of a message, the body parser's part headers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/HeaderFieldReader.h"

namespace corvelin {

// The fields of the header block at the start of a message or part text, found in one walk over
// its lines (CHeaderFieldReader), then looked up by name, compared without regard to case, and
// occurrence (0 the first field of that name, 1 the second, ...). Every view points into the
// text, which must outlive the object; values are unfolded and decoded only when asked for.
//
// At most MAX_HELD_FIELDS fields are held, so that a hostile header of a gigabyte of three-byte
// fields costs no more memory than a real one; a lookup that goes past them walks the rest of
// the block again from where holding stopped, so every lookup still sees every field.
class CParsedHeader {
public:
    // Far beyond the one or two hundred fields of a message that has crossed many relays.
    static constexpr std::size_t MAX_HELD_FIELDS = 4096;

    // Reads the header block of text, a whole message (message) or a part of one: the block
    // ends where FindHeaderEnd says (HeaderFields.h).
    explicit CParsedHeader(std::string_view text, bool message = true);

    // The header block, without the line end of its last line (unless the text is all header).
    std::string_view GetBlock() const { return m_block; }
    // The text after the header block and its blank line.
    std::string_view GetBody() const { return m_body; }
    // The fields of the block in order, the first MAX_HELD_FIELDS of them.
    const std::vector<HeaderField>& GetFields() const { return m_fields; }

    // The occurrence-th field called name; none when there is none (or occurrence is negative).
    std::optional<HeaderField> Find(std::string_view name, int occurrence = 0) const;
    bool Has(std::string_view name) const { return Find(name).has_value(); }
    // The value unfolded and trimmed (UnfoldFieldValue); empty for a missing field.
    std::string GetRaw(std::string_view name, int occurrence = 0) const;
    // GetRaw with its encoded words decoded, bytes unconverted (GetHeaderField).
    std::string Get(std::string_view name, int occurrence = 0) const;
    // The first field called name as GetHeaderFieldAsUtf8 reads it.
    std::string GetAsUtf8(std::string_view name, std::string_view rawCharset = {}) const;
    // The charset parameter of the first Content-Type field that has one, quotes removed; ""
    // when none has (GetContentCharset).
    std::string GetContentCharset() const;

private:
    // Hands each field called name, in order, to take until take returns true; true if it did.
    template <typename Take>
    bool EachNamed(std::string_view name, Take take) const;

    std::string_view m_block;
    std::string_view m_body;
    std::vector<HeaderField> m_fields;
    // The walk as it stood after the last field held; with m_more, where fields beyond go on.
    CHeaderFieldReader m_rest;
    bool m_more = false;
};

}  // namespace corvelin
