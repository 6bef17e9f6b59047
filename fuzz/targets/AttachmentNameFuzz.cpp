// The attachment name a receiver takes (mime/FieldParameters: DecodeParameter through
// AttachmentFileName). From any Content-Disposition and Content-Type values the name holds no
// "/" and no zero byte, so it names no folder. And a name written by the part header writer
// (message/PartNameParameters, quoted, RFC 2231 sections or encoded words) reads back whole from
// either field alone.
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "message/PartNameParameters.h"
#include "mime/FieldParameters.h"

namespace {

// The unfolded value: each CR LF before white space removed.
std::string Unfold(std::string text) {
    for (std::size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n")) {
        text.erase(pos, 2);
    }
    return text;
}

// A name the writer writes as itself: a file name of one component, no line end, and no text
// that reads as an encoded word.
bool WritableName(std::string_view name) {
    return !name.empty() && name.find_first_of(std::string_view("/\r\n\0", 4)) == name.npos &&
           name.find("=?") == name.npos;
}

}  // namespace

CORVELIN_FUZZ_TARGET(attachment_name) {
    const std::size_t cut = corvelin::fuzz::TakeByte(input) % (input.size() + 1);
    const std::string_view disposition = input.substr(0, cut);
    const std::string_view contentType = input.substr(cut);
    std::string charset;
    const std::string name = corvelin::AttachmentFileName(disposition, contentType, &charset);
    FUZZ_CHECK(name.find('/') == std::string::npos);
    FUZZ_CHECK(name.find('\0') == std::string::npos);
    FUZZ_CHECK(name.size() <= input.size());

    if (!WritableName(input)) {
        return;
    }
    const std::string written =
        Unfold("attachment; " + corvelin::DispositionFileNameParameters(input, "utf-8"));
    FUZZ_CHECK(corvelin::AttachmentFileName(written, "") == input);
    const std::string typed =
        Unfold("application/pdf; " + corvelin::ContentTypeNameParameter(input, "utf-8"));
    FUZZ_CHECK(corvelin::AttachmentFileName("", typed) == input);
}
