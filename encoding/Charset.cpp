#include "encoding/Charset.h"

#include "encoding/AsciiCase.h"
#include "platform/CodePage.h"

namespace corvelin {

namespace {

struct CharsetPage {
    std::string_view name;
    UINT codePage;
};

// The first name that matches wins. "iso-8859-1" reads as the Windows Latin-1 page 1252, the
// superset that senders labelling their text ISO 8859-1 usually mean.
constexpr CharsetPage CHARSETS[] = {
    {"utf-8", 65001},       {"utf-7", 65000},       {"big5", 950},          {"csISO2022JP", 50221},
    {"euc-kr", 51949},      {"gb2312", 936},        {"hz-gb-2312", 52936},  {"ibm852", 852},
    {"ibm866", 866},        {"irv", 20105},         {"iso-2022-jp", 50220}, {"iso-2022-kr", 50225},
    {"iso-8859-1", 1252},   {"iso-8859-2", 28592},  {"iso-8859-3", 28593},  {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
    {"windows-874", 874},   {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256},
    {"windows-1257", 1257}, {"windows-1258", 1258},
};

// Names that mail uses and the table above lacks; without them their text would be read as
// US-ASCII, every byte above 0x7F replaced. The table keeps precedence.
constexpr CharsetPage MORE_CHARSETS[] = {
    {"us-ascii", 20127},    {"shift_jis", 932},     {"windows-31j", 932},   {"euc-jp", 51932},
    {"gbk", 936},           {"gb18030", 54936},     {"iso-8859-9", 28599},  {"iso-8859-10", 28600},
    {"iso-8859-11", 28601}, {"iso-8859-13", 28603}, {"iso-8859-14", 28604}, {"iso-8859-15", 28605},
    {"iso-8859-16", 28606}, {"windows-949", 949},   {"cp1252", 1252},       {"ks_c_5601-1987", 949},
};

constexpr UINT KOI8_R = 20866;
constexpr UINT US_ASCII = 20127;

}  // namespace

UINT CharsetToCodePage(std::string_view name) {
    for (const CharsetPage& entry : CHARSETS) {
        if (EqualsIgnoringCase(name, entry.name)) {
            return entry.codePage;
        }
    }
    for (const CharsetPage& entry : MORE_CHARSETS) {
        if (EqualsIgnoringCase(name, entry.name)) {
            return entry.codePage;
        }
    }
    return StartsWithIgnoringCase(name, "koi8") ? KOI8_R : US_ASCII;
}

bool CharsetDecode(std::string_view bytes, std::string_view charset, std::u16string& text) {
    text.clear();
    bool invalid = false;
    if (!DecodeCodePage(CharsetToCodePage(charset), bytes, text, invalid)) {
        text.clear();
        return false;
    }
    return true;
}

}  // namespace corvelin
