/*
 * Remembers what a loaded text was converted to, or from which charset, along with what identifies
 * the bytes it belongs to. Each lookup compares the caller's present bytes with that record and
 * gives null once they differ, so an edited text drops out by itself.
 */
#include "objects/message/ReadableTexts.h"

#include <functional>

#include "encoding/Charset.h"
#include "platform/CodePage.h"

void CReadableTexts::Clear() {
    *this = CReadableTexts();
}

void CReadableTexts::KeepField(Field field, std::string bytes, std::string utf8) {
    SField& kept = m_fields[field];
    // Decided before the moves below empty both arguments; equal forms store nothing.
    kept.kept = bytes != utf8;
    kept.bytes = kept.kept ? std::move(bytes) : std::string();
    kept.utf8 = kept.kept ? std::move(utf8) : std::string();
}

void CReadableTexts::KeepBodyCharset(bool html, std::string charset, std::string_view text) {
    SBody& body = m_bodies[html ? 1 : 0];
    body.kept = !charset.empty() && corvelin::CharsetToCodePage(charset) != CP_UTF8;
    body.charset = std::move(charset);
    body.size = text.size();
    body.hash = body.kept ? std::hash<std::string_view>()(text) : 0;
}

const std::string* CReadableTexts::FieldAsUtf8(Field field, std::string_view bytes) const {
    const SField& kept = m_fields[field];
    return kept.kept && kept.bytes == bytes ? &kept.utf8 : nullptr;
}

const std::string* CReadableTexts::BodyCharset(bool html, std::string_view text) const {
    const SBody& body = m_bodies[html ? 1 : 0];
    // Size is compared first, so a text of another length is never hashed.
    const bool same =
        body.kept && body.size == text.size() && body.hash == std::hash<std::string_view>()(text);
    return same ? &body.charset : nullptr;
}
