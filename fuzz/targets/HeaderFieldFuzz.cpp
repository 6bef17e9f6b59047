// The header fields of a received text (RFC 5322 §2.2) against a small model: the header block
// ends before the first blank line (CR LF or bare LF line ends, in any mix) or the first line that
// is neither a field line nor a continuation line (a leading mbox "From " line and a name cut short
// by the end of the text aside); a field is a line that begins with its name and a colon, with the
// lines after it that begin with a space or TAB. The parsed header holds each occurrence of the
// model, as the same view, and every field it holds lies in the block, in order. Each occurrence
// GetRawHeaderField reads is the
// model's value unfolded; every value lies within the text, holds no line end or TAB and no white
// space at either end, and GetHeaderField is its decoding, never longer.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "encoding/AsciiCase.h"
#include "encoding/EncodedWordDecoder.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "mime/HeaderFields.h"
#include "mime/ParsedHeader.h"

namespace {

constexpr std::string_view NAMES[] = {"From", "To",         "Subject", "Content-Type",
                                      "Date", "X-Priority", "CC",      "Reply-To"};

// A line that may stand in a header: a continuation, or a name of printable characters other
// than ":", spaces or TABs, then ":" or the end of the text (at end).
bool HeaderLineModel(std::string_view line, const char* end) {
    if (line.starts_with(' ') || line.starts_with('\t')) {
        return true;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos && line.data() + line.size() == end &&
        line.find_first_of(" \t") == std::string_view::npos) {
        colon = line.size();  // a name cut short by the end of the text
    }
    if (colon == 0 || colon == std::string_view::npos) {
        return false;
    }
    const std::string_view name = line.substr(0, line.find_first_of(" \t:"));
    const std::string_view gap = line.substr(name.size(), colon - name.size());
    return !name.empty() && gap.find_first_not_of(" \t") == std::string_view::npos &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
}

// The header block: the text up to the line end before the first blank line or the first line
// that cannot stand in a header.
std::string_view BlockModel(std::string_view text) {
    std::size_t start = text.starts_with("From ") ? std::min(text.find('\n'), text.size()) + 1 : 0;
    for (; start < text.size(); start = std::min(text.find('\n', start), text.size()) + 1) {
        std::string_view line = text.substr(start, text.find('\n', start) - start);
        if (line.ends_with('\r') && start + line.size() < text.size()) {
            line.remove_suffix(1);
        }
        if (line.empty() || !HeaderLineModel(line, text.data() + text.size())) {
            const std::size_t end = start > 0 && text[start - 1] == '\n'
                                        ? start - (start > 1 && text[start - 2] == '\r' ? 2 : 1)
                                        : start;
            return text.substr(0, end);
        }
    }
    return text;
}

// The raw values of every field called name, in order.
std::vector<std::string_view> FieldsModel(std::string_view block, std::string_view name) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t lf = std::min(block.find('\n', start), block.size());
        lines.push_back(block.substr(start, lf + 1 - start));
        start = lf + 1;
    }
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() <= name.size() || line[name.size()] != ':' ||
            !corvelin::EqualsIgnoringCase(line.substr(0, name.size()), name)) {
            continue;
        }
        std::size_t last = i;
        while (last + 1 < lines.size() &&
               (lines[last + 1][0] == ' ' || lines[last + 1][0] == '\t')) {
            ++last;
        }
        const char* begin = line.data() + name.size() + 1;
        std::string_view tail = lines[last];
        if (tail.ends_with('\n')) {
            tail.remove_suffix(tail.ends_with("\r\n") ? 2 : 1);
        }
        const char* end = tail.data() + tail.size();
        values.emplace_back(begin, static_cast<std::size_t>(std::max(end, begin) - begin));
    }
    return values;
}

bool Within(std::string_view inner, std::string_view outer) {
    return inner.empty() || (inner.data() >= outer.data() &&
                             inner.data() + inner.size() <= outer.data() + outer.size());
}

void CheckUnfolded(const std::string& value, std::string_view raw) {
    FUZZ_CHECK(value.size() <= raw.size());
    FUZZ_CHECK(value.find_first_of("\n\t") == std::string::npos);
    constexpr std::string_view SPACE = " \t\r\n\v\f";
    FUZZ_CHECK(value.empty() || (SPACE.find(value.front()) == std::string_view::npos &&
                                 SPACE.find(value.back()) == std::string_view::npos));
}

}  // namespace

// Input: one byte choosing the field name (or, past the list, the text before the first colon),
// then the text.
CORVELIN_FUZZ_TARGET(header_field) {
    const std::uint8_t choice = corvelin::fuzz::TakeByte(input);
    std::string_view name =
        choice < std::size(NAMES) ? NAMES[choice] : input.substr(0, input.find(':'));
    if (name.find_first_of(" \t\r\n") != std::string_view::npos) {
        name = "Subject";
    }
    const std::string_view block = corvelin::GetHeaderPart(input);
    FUZZ_CHECK(block.data() == input.data() || block.empty());
    FUZZ_CHECK(block == BlockModel(input));

    const corvelin::CParsedHeader parsed(input);
    FUZZ_CHECK(parsed.GetBlock() == block && parsed.GetBlock().data() == input.data());
    const char* previous = input.data();
    for (const corvelin::HeaderField& field : parsed.GetFields()) {
        FUZZ_CHECK(Within(field.name, block) && Within(field.value, block));
        FUZZ_CHECK(field.name.data() >= previous && field.value.data() > field.name.data());
        previous = field.value.data();
    }
    const std::vector<std::string_view> values = FieldsModel(block, name);
    const int count = static_cast<int>(values.size());
    for (int i = 0; i < count; ++i) {
        const std::optional<corvelin::HeaderField> field = parsed.Find(name, i);
        FUZZ_CHECK(field && field->value == values[static_cast<std::size_t>(i)]);
        FUZZ_CHECK(field->value.data() == values[static_cast<std::size_t>(i)].data());
    }
    FUZZ_CHECK(!parsed.Find(name, count));
    FUZZ_CHECK(corvelin::HasHeaderField(input, name) == !values.empty());

    const int probes = static_cast<int>(std::min<std::size_t>(values.size(), 8)) + 1;
    for (int occurrence = 0; occurrence < probes; ++occurrence) {
        const std::string raw = corvelin::GetRawHeaderField(input, name, occurrence);
        const auto index = static_cast<std::size_t>(occurrence);
        if (index >= values.size()) {
            FUZZ_CHECK(raw.empty());
        } else {
            FUZZ_CHECK(raw == corvelin::UnfoldFieldValue(values[index]));
            CheckUnfolded(raw, values[index]);
        }
        std::string decoded = raw;
        corvelin::DecodeEncodedWords(decoded);
        FUZZ_CHECK(corvelin::GetHeaderField(input, name, occurrence) == decoded);
        FUZZ_CHECK(decoded.size() <= raw.size());
    }
}
