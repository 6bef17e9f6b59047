// The header writer (message/HeaderFolding, encoding/HeaderWord). A Subject of any bytes but
// line ends, and an address list with names of any such bytes, are written in lines of at most
// 78 columns wherever white space between text or an encoded word lets the writer fold (a run of
// 7-bit text too long for a line may stay longer), in encoded words of at most 75 characters that
// hold whole characters of the charset the input picks, and read back, unfolded and decoded, as
// the text and the mailboxes given.
#include <algorithm>
#include <string>
#include <vector>

#include "encoding/CharsetCharacters.h"
#include "encoding/EncodedWordDecoder.h"
#include "encoding/HeaderWord.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "message/HeaderFolding.h"
#include "mime/AddressField.h"

namespace {

using corvelin::FieldMailbox;

bool IsWsp(char c) {
    return c == ' ' || c == '\t';
}

// Whether line could be folded within FOLDED_HEADER_LINE columns: at white space with content
// (from start on) before it and after it, since no line may hold white space alone (RFC 5322
// §3.2.2).
bool CanFold(std::string_view line, std::size_t start) {
    const std::size_t content = line.find_first_not_of(" \t", start);
    const std::size_t last = line.find_last_not_of(" \t");
    if (content == std::string_view::npos) {
        return false;
    }
    for (std::size_t p = content + 1; p <= corvelin::FOLDED_HEADER_LINE && p < last; ++p) {
        if (IsWsp(line[p])) {
            return true;
        }
    }
    return false;
}

// The value of the one field in header ("name: value" CR LF), unfolded; the lines checked.
std::string WrittenValue(const std::string& header, std::string_view name) {
    FUZZ_CHECK(header.compare(0, name.size() + 2, std::string(name) + ": ") == 0);
    FUZZ_CHECK(header.size() >= 2 && header.compare(header.size() - 2, 2, "\r\n") == 0);
    std::string value;
    std::size_t start = 0;
    bool first = true;
    while (start < header.size()) {
        const std::size_t end = header.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);
        const std::string_view line = std::string_view(header).substr(start, end - start);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        FUZZ_CHECK(first || (!line.empty() && IsWsp(line.front())));
        FUZZ_CHECK(line.size() <= corvelin::FOLDED_HEADER_LINE ||
                   !CanFold(line, first ? name.size() + 2 : 0));
        FUZZ_CHECK(line.size() <= corvelin::MAX_HEADER_LINE);
        for (std::size_t word = line.find("=?"); word != std::string_view::npos;
             word = line.find("=?", word + 2)) {
            const std::size_t close = line.find("?=", word + 2);
            const std::size_t space = line.find_first_of(" \t", word);
            if (close != std::string_view::npos && close < space) {
                FUZZ_CHECK(close + 2 - word <= corvelin::MAX_ENCODED_WORD);
            }
        }
        value.append(line.substr(first ? name.size() + 2 : 0));
        first = false;
        start = end + 2;
    }
    return value;
}

// A text the writer is given as a name or subject: no line ends, no text that spells an encoded
// word already.
bool Writable(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos &&
           text.find("=?") == std::string_view::npos;
}

// The charsets whose characters take one to four bytes in different ways.
constexpr const char* CHARSETS[] = {"utf-8", "iso-8859-1", "shift_jis",
                                    "big5",  "gb18030",    "euc-jp"};

// Each encoded word of an 8-bit value holds whole characters of the charset: the bytes the words
// give one after another end where characters of text end.
void CheckWholeCharacters(std::string_view value, std::string_view text, const char* charset) {
    const corvelin::CharacterForm form = corvelin::CharacterFormOf(charset);
    std::size_t end = 0;  // of the last character found
    std::size_t taken = 0;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t space = std::min(value.find(' ', start), value.size());
        std::string word(value.substr(start, space - start));
        FUZZ_CHECK(word.rfind("=?", 0) == 0);
        corvelin::DecodeEncodedWords(word);
        taken += word.size();
        while (end < taken && end < text.size()) {
            end = corvelin::CharacterEnd(text, end, form);
        }
        FUZZ_CHECK(end == taken);
        start = space + 1;
    }
}

void CheckSubject(std::string_view text, const char* charset) {
    std::string header;
    corvelin::AppendEncodedHeaderField(header, "Subject", text, corvelin::FieldSyntax::Unstructured,
                                       charset);
    std::string value = WrittenValue(header, "Subject");
    if (corvelin::HasEightBitBytes(text)) {
        CheckWholeCharacters(value, text, charset);
    }
    corvelin::DecodeEncodedWords(value);
    FUZZ_CHECK(value == text);
}

// Mailboxes from the text: names of the pieces between "|", each with an address of its own.
void CheckAddresses(std::string_view text, const char* charset) {
    std::vector<CMailAddress> addresses;
    std::size_t start = 0;
    while (start <= text.size() && addresses.size() < 8) {
        const std::size_t bar = std::min(text.find('|', start), text.size());
        std::string name(text.substr(start, bar - start));
        // A 7-bit name is written as given, so only one that needs no quoting is the writer's.
        // and an 8-bit name in double quotes is written without them, as the caller's quoting.
        const bool plain = !corvelin::HasEightBitBytes(name);
        const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
        if (quoted || (plain && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") !=
                                    name.npos)) {
            name = "x";
        }
        addresses.emplace_back(name, "u" + std::to_string(addresses.size()) + "@example.test");
        start = bar + 1;
    }
    std::string header;
    corvelin::AppendAddressField(header, "To", addresses, charset);
    const std::vector<FieldMailbox> read = corvelin::ReadAddressList(WrittenValue(header, "To"));
    FUZZ_CHECK(read.size() == addresses.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(read[i].address == addresses[i].m_address);
        FUZZ_CHECK(read[i].name == addresses[i].m_name);
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(header_writer) {
    const char* charset = CHARSETS[corvelin::fuzz::TakeByte(input) % std::size(CHARSETS)];
    if (!Writable(input)) {
        return;
    }
    CheckSubject(input, charset);
    CheckAddresses(input, charset);
}
