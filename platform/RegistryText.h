// The registry's text form: one "[key path]" section per key, followed by the key's values.
//
//     [CLSID\{0C1E5A3B-...}\InprocServer32]
//     @ = "/usr/lib/corvelin/libcorvelin.so"
//     "ThreadingModel" = "Apartment"
//
// "@" names the default value. Inside quotes a backslash escapes: \" \\ \n \r \t and \xHH (two
// hex digits) for any other byte; control bytes (0x00-0x1F, 0x7F) are always escaped, bytes from
// 0x80 up are written as they are, so any value round-trips and UTF-8 text stays readable. Key
// names appear unquoted; the tree never holds names that would need escaping there. Blank lines
// and lines starting with '#' or ';' are ignored; anything else that does not parse makes the
// whole text invalid.
#pragma once

#include <string>
#include <string_view>

#include "platform/RegistryTree.h"

namespace corvelin::registry {

class CRegistryText {
public:
    // The text for `tree`, keys in case-insensitive order, each key in its own section. Both
    // directions take time in proportion to the text.
    static std::string Format(const CRegistryTree& tree);
    // Fills `tree` (expected empty) from `text`. False when the text is damaged; `errorLine`
    // (may be null) then receives the 1-based number of the first bad line, and `tree` must be
    // discarded.
    static bool Parse(std::string_view text, CRegistryTree* tree, std::size_t* errorLine);

private:
    static void FormatKey(const std::string& path, const CRegistryTree::CValueMap& values,
                          std::string* out);
    static void AppendQuoted(std::string_view text, std::string* out);
    static bool ParseLine(std::string_view line, CRegistryTree* tree,
                          CRegistryTree::CValueMap** section);
    static bool ParseValueLine(std::string_view line, CRegistryTree::CValueMap* values);
    static bool ParseQuoted(std::string_view line, std::size_t* pos, std::string* out);
    static bool ParseEscape(std::string_view line, std::size_t* pos, std::string* out);
};

}  // namespace corvelin::registry
