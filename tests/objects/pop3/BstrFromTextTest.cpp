#include "objects/pop3/BstrFromText.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"

namespace {

std::u16string Wide(BSTR text) {
    std::u16string wide(text, SysStringLen(text));
    SysFreeString(text);
    return wide;
}

// Converted piece by piece, a text gives what one conversion of the whole gives: pieces of
// whole lines, multi-byte characters near every piece border, and texts without line feeds.
TEST(BstrFromTextTest, GivesWhatAWholeConversionGives) {
    std::string lines;
    while (lines.size() < (3u << 20)) {
        lines += "line with caf\xC3\xA9 and \xE2\x82\xAC\r\n";
    }
    const std::string cases[] = {
        "",
        "plain ASCII",
        lines,
        std::string(3u << 20, 'x') + "\xC3\xA9",
        std::string((1u << 20) - 1, 'y') + "\n\xC3\xA9\xC3\xA9",
    };
    for (UINT codePage : {1252u, 65001u, 1251u, 932u, 28605u}) {
        ASSERT_TRUE(corvelin::SetThreadCodePage(codePage)) << codePage;
        for (const std::string& text : cases) {
            const std::u16string expected = Wide(corvelin::ToBstr(text));
            EXPECT_EQ(Wide(BstrFromText(text)), expected)
                << "code page " << codePage << ", " << text.size() << " bytes";
        }
    }
    corvelin::SetThreadCodePage(1252);
}

}  // namespace
