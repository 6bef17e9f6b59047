/*
 * Lays out a list of tags as one folded DKIM-Signature field, returned without a closing CR LF.
 * CFieldLines appends to the text and tracks the column, and the writers ask it for room before
 * they write. Each tag's fold mode decides where its value may break.
 */
#include "message/DkimSignatureField.h"

#include <algorithm>

#include "message/HeaderFolding.h"

namespace corvelin {

namespace {

// Room for a tag's text on a line: the ";" after it must fit too.
constexpr std::size_t LINE_ROOM = FOLDED_HEADER_LINE - 1;
constexpr std::string_view FOLD = "\r\n\t";

class CFieldLines {
public:
    // The column starts at the text's length, so out must hold a single unfolded line at this
    // point.
    explicit CFieldLines(std::string& out) : m_out(out), m_column(out.size()) {}

    void Fold() {
        m_out.append(FOLD);
        // The fold's tab counts as one column.
        m_column = 1;
    }
    bool AtLineStart() const { return m_column <= 1; }
    // Unbreakable text can run past the limit; without the clamp the unsigned subtraction would
    // wrap to a huge room.
    std::size_t Room() const { return m_column < LINE_ROOM ? LINE_ROOM - m_column : 0; }
    void Write(std::string_view text) {
        m_out.append(text);
        m_column += text.size();
    }

private:
    std::string& m_out;
    std::size_t m_column;
};

// The name list a piece after each ":", a fold before a piece that would pass the line's end.
void WriteNameList(CFieldLines& lines, std::string_view value) {
    while (!value.empty()) {
        const std::size_t colon = value.find(':');
        const std::size_t length = colon == std::string_view::npos ? value.size() : colon + 1;
        // A name too long for a fresh line is written whole, since another fold would leave a line
        // holding only a tab.
        if (length > lines.Room() && !lines.AtLineStart()) {
            lines.Fold();
        }
        lines.Write(value.substr(0, length));
        value.remove_prefix(length);
    }
}

// Base64 fills each line to its end.
void WriteBase64(CFieldLines& lines, std::string_view value) {
    while (!value.empty()) {
        // Without this fold a full line would give a length of 0 and the loop would never advance.
        if (lines.Room() == 0) {
            lines.Fold();
        }
        const std::size_t length = std::min(lines.Room(), value.size());
        lines.Write(value.substr(0, length));
        value.remove_prefix(length);
    }
}

}  // namespace

std::string FoldDkimSignatureField(const std::vector<SDkimTag>& tags) {
    std::string out = "DKIM-Signature:";
    CFieldLines lines(out);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const SDkimTag& tag = tags[i];
        const std::string head = tag.name + "=";
        const bool last = i + 1 == tags.size();
        if (i > 0) {
            lines.Write(";");
        }
        // The 1 is the space before the tag: "d=example.com" needs 1 + 2 + 11 = 14 columns. The
        // first tag stays beside the field name whatever its length, and the last of several
        // always starts a line.
        if ((last && i > 0) || (i > 0 && 1 + head.size() + tag.value.size() > lines.Room())) {
            lines.Fold();
        } else {
            lines.Write(" ");
        }
        lines.Write(head);
        switch (tag.folds) {
            case SDkimTag::Folds::Never:
                lines.Write(tag.value);
                break;
            case SDkimTag::Folds::AfterColons:
                WriteNameList(lines, tag.value);
                break;
            case SDkimTag::Folds::Anywhere:
                WriteBase64(lines, tag.value);
                break;
        }
    }
    return out;
}

}  // namespace corvelin
