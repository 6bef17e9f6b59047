#include "objects/pop3/BstrFromText.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

// Pieces end after a line feed: no code page this platform decodes (single-byte pages, UTF-8,
// the double-byte pages) has a line feed inside a character, so each piece decodes alone as it
// would within the whole.
constexpr std::size_t PIECE = 1 << 20;

std::size_t PieceEnd(std::string_view text, std::size_t start) {
    if (text.size() - start <= PIECE) {
        return text.size();
    }
    const std::size_t lineFeed = text.rfind('\n', start + PIECE);
    return lineFeed != std::string_view::npos && lineFeed >= start ? lineFeed + 1 : text.size();
}

// Code pages whose bytes 0x00 to 0x7F are the ASCII characters, in every mapping this platform
// uses: a piece of such bytes alone needs no conversion but a widening. (A double-byte page's
// lead bytes lie above 0x7F, so a piece without them holds single-byte characters only.)
bool KeepsAscii(UINT codePage) {
    return (codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 65001 ||
           (codePage >= 28591 && codePage <= 28599) || codePage == 20127 || codePage == 932 ||
           codePage == 936 || codePage == 949 || codePage == 950;
}

// Eight bytes at a time: a piece of a message is megabytes long.
bool IsAscii(std::string_view piece) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= piece.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, piece.data() + i, 8);
        any |= word;
    }
    for (; i < piece.size(); ++i) {
        any |= static_cast<unsigned char>(piece[i]);
    }
    return (any & 0x8080808080808080u) == 0;
}

// Converts one piece to its end, returning the UTF-16 units written; false when more than room
// units would come.
bool ConvertPiece(std::string_view piece, bool asciiPage, OLECHAR* out, std::size_t room,
                  std::size_t& written) {
    if (asciiPage && IsAscii(piece)) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            out[i] = static_cast<OLECHAR>(static_cast<unsigned char>(piece[i]));
        }
        written = piece.size();
        return true;
    }
    const std::u16string wide = corvelin::ToWide(piece);
    if (wide.size() > room) {
        return false;
    }
    std::memcpy(out, wide.data(), wide.size() * sizeof(OLECHAR));
    written = wide.size();
    return true;
}

}  // namespace

BSTR BstrFromText(std::string_view text) {
    // No code page gives more UTF-16 units than bytes, so the string is made that long at once
    // and shortened at the end only when the text held multi-byte characters.
    if (text.size() > 0x7FFFFFFFu / sizeof(OLECHAR)) {
        return nullptr;
    }
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (out == nullptr) {
        return nullptr;
    }
    const bool asciiPage = KeepsAscii(GetACP());
    std::size_t written = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = PieceEnd(text, start);
        std::size_t units = 0;
        if (!ConvertPiece(text.substr(start, end - start), asciiPage, out + written,
                          text.size() - written, units)) {
            SysFreeString(out);
            return corvelin::ToBstr(text);
        }
        written += units;
        start = end;
    }
    if (written == text.size()) {
        return out;
    }
    BSTR exact = SysAllocStringLen(out, static_cast<UINT>(written));
    SysFreeString(out);
    return exact;
}
