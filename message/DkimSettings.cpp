/*
 * Turns DKIM settings into text and text into settings. One scanner walks the name list for both
 * the check and the building of the list, so the two split and trim alike. The check hands it a
 * callback that does nothing and keeps only the verdict.
 */
#include "message/DkimSettings.h"

#include "encoding/AsciiCase.h"
#include "message/TrimSpace.h"

namespace {

// Calls take(name) for each name of the list, trimmed, empty ones left out; false as soon as one
// holds a byte that a field name cannot (RFC 5322 §3.6.8: printable ASCII other than ":").
template <class Take>
bool ForEachName(std::string_view text, Take take) {
    std::size_t start = 0;
    // A start equal to the size still yields one last, empty piece: "From:" gives "From", then ""
    // at 5, and start 6 ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view name = corvelin::TrimSpace(text.substr(start, end - start));
        start = end + 1;
        for (char c : name) {
            // Where char is signed, bytes from 128 up are negative and fail the first test;
            // elsewhere they fail the second.
            if (c < 33 || c > 126) {
                return false;
            }
        }
        if (!name.empty()) {
            take(name);
        }
    }
    return true;
}

const char* CanonicalizationName(DkimCanonicalization canonicalization) {
    return canonicalization == DkimCanonicalization::Simple ? "simple" : "relaxed";
}

}  // namespace

std::string DkimCanonicalizationText(const CDkimSettings& settings) {
    return std::string(CanonicalizationName(settings.m_headerCanonicalization)) + "/" +
           CanonicalizationName(settings.m_bodyCanonicalization);
}

bool SetDkimCanonicalization(CDkimSettings& settings, std::string_view text) {
    DkimCanonicalization chosen{};
    if (corvelin::EqualsIgnoringCase(text, "relaxed/relaxed")) {
        chosen = DkimCanonicalization::Relaxed;
    } else if (corvelin::EqualsIgnoringCase(text, "simple/simple")) {
        chosen = DkimCanonicalization::Simple;
    } else {
        // A mixed pair such as "relaxed/simple" ends here too, although DkimCanonicalizationText
        // can write one.
        return false;
    }
    settings.m_headerCanonicalization = chosen;
    settings.m_bodyCanonicalization = chosen;
    return true;
}

bool IsDkimHeaderList(std::string_view text) {
    return ForEachName(text, [](std::string_view) {});
}

std::vector<std::string> DkimHeaderNames(std::string_view text) {
    std::vector<std::string> names;
    bool from = false;
    // The scanner's verdict is dropped, so a list with a bad name gives just the names before it.
    ForEachName(text, [&](std::string_view name) {
        for (const std::string& known : names) {
            if (corvelin::EqualsIgnoringCase(known, name)) {
                // The first spelling stays: "to:TO" gives "to".
                return;
            }
        }
        from = from || corvelin::EqualsIgnoringCase(name, "From");
        names.emplace_back(name);
    });
    if (!from) {
        names.insert(names.begin(), "From");
    }
    return names;
}
