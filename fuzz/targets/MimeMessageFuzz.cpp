// What PutRaw reads from a received text: the MIME body parse and the header values the
// properties take. The parser works on a view of the fuzzer's own buffer, so that any read past
// the text is a sanitizer error. Outputs lie within bounds: the header is the text's own header
// block; the content types and charsets found are unfolded field values no longer than the
// text; the plain text, the HTML text and every attachment come from disjoint pieces, each decoded
// no longer than it was, so together they are no longer than the text; every attachment is the
// text's only one or follows a delimiter line of at least four bytes; the date read is a finite
// number. The parts that the walk finds between the delimiter lines of the text's own boundary
// are those of a small model of the delimiter rule (MultipartModel.h), to the byte and in place.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/MultipartModel.h"
#include "mime/AddressField.h"
#include "mime/HeaderFields.h"
#include "mime/MessageFields.h"
#include "mime/MimeParser.h"

namespace {

// A value read from a field of the text: never longer than the text, and unfolded.
bool FieldValue(const std::string& value, std::string_view text) {
    return value.size() <= text.size() && value.find('\n') == std::string::npos;
}

// The walk from delimiter line to delimiter line, as the parser makes it, against the model.
void CheckDelimiters(std::string_view text, const std::string& delimiter) {
    if (delimiter.empty()) {
        return;
    }
    std::size_t headerEnd = 0;
    std::size_t bodyStart = 0;
    corvelin::FindHeaderEnd(text, true, headerEnd, bodyStart);
    const std::string_view body = text.substr(bodyStart);
    std::vector<std::string_view> walked;
    std::string_view part;
    for (std::size_t start = 0, end = 0;
         walked.size() <= body.size() &&
         corvelin::CMimeParser::ExtractPart(body, delimiter, start, part, end);
         start = end) {
        walked.push_back(part);
    }
    const std::vector<std::string_view> expected = corvelin::fuzz::PartsModel(body, delimiter);
    FUZZ_CHECK(walked.size() == expected.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
        FUZZ_CHECK(walked[i] == expected[i]);
        FUZZ_CHECK(walked[i].data() == expected[i].data());
    }
}

void CheckParse(std::string_view text) {
    std::unique_ptr<corvelin::CParsedAttachment> records;
    corvelin::CMimeParser parser;
    parser.ParseBody(text, records);

    const std::string_view header = parser.GetHeader();
    FUZZ_CHECK(header == corvelin::GetHeaderPart(text));
    FUZZ_CHECK(header.empty() || header.data() == text.data());
    FUZZ_CHECK(FieldValue(parser.GetCharset(), text));

    std::uint64_t total = parser.GetText().size() + parser.GetHTML().size();
    std::uint64_t count = 0;
    for (const corvelin::CParsedAttachment* record = records.get(); record != nullptr;
         record = record->m_next.get()) {
        FUZZ_CHECK(record->m_dataSize == 0 || record->m_data != nullptr);
        FUZZ_CHECK(FieldValue(record->m_contentType, text));
        FUZZ_CHECK(FieldValue(record->m_charset, text));
        total += record->m_dataSize;
        ++count;
    }
    FUZZ_CHECK(total <= text.size());
    FUZZ_CHECK(count * 4 <= text.size());  // a delimiter line and more per part
    CheckDelimiters(text, parser.GetBoundary());
}

void CheckFields(std::string_view text) {
    // A display name may gain quotes and escapes; nothing else grows.
    FUZZ_CHECK(corvelin::GetReplyAddress(text).size() <= 4 * text.size());
    for (const corvelin::FieldMailbox& mailbox :
         corvelin::ReadAddressList(corvelin::GetRawHeaderField(text, "To"))) {
        FUZZ_CHECK(!mailbox.address.empty());
    }
    LONG level = 12345;
    if (!corvelin::ReadPriorityField(text, level)) {
        FUZZ_CHECK(level == 12345);
    }
    DATE date = 0.5;
    if (corvelin::ReadDateField(text, date)) {
        FUZZ_CHECK(std::isfinite(date));
    } else {
        FUZZ_CHECK(date == 0.5);
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(mime_message) {
    CheckParse(input);
    CheckFields(input);
}
