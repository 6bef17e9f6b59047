#include "message/DkimSignatureField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvelin::FoldDkimSignatureField;
using corvelin::SDkimTag;
using Folds = SDkimTag::Folds;

std::vector<std::string> Lines(const std::string& field) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = field.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(field.substr(at, end - at));
    }
    lines.push_back(field.substr(at));
    return lines;
}

// The field with every fold and every space removed: what a verifier reads of the tags.
std::string Unfolded(const std::string& field) {
    std::string text;
    for (char c : field) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') {
            text.push_back(c);
        }
    }
    return text;
}

std::vector<SDkimTag> Tags(const std::string& names, const std::string& b) {
    return {
        {"v", "1"},
        {"a", "rsa-sha256"},
        {"c", "relaxed/relaxed"},
        {"d", "mail.example.test"},
        {"s", "selector2027"},
        {"h", names, Folds::AfterColons},
        {"bh", std::string(44, 'H'), Folds::Anywhere},
        {"b", b, Folds::Anywhere},
    };
}

const std::string SHORT_NAMES = "From:To:Subject";
const std::string LONG_NAMES =
    "From:To:Cc:Subject:Date:Message-ID:MIME-Version:Content-Type:X-Mailer:Reply-To:"
    "In-Reply-To:References:List-Id:List-Unsubscribe:X-A-Rather-Long-Field-Name";

// Every line within 78 characters, continuation lines folded with a TAB, no tag lost.
TEST(DkimSignatureField, LinesStayWithinTheLimitAndKeepEveryTag) {
    for (const std::string& names : {SHORT_NAMES, LONG_NAMES}) {
        for (std::size_t length : {0u, 4u, 172u, 344u}) {
            const std::string b(length, 'B');
            const std::string field = FoldDkimSignatureField(Tags(names, b));
            const std::vector<std::string> lines = Lines(field);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_LE(lines[i].size(), 78u) << lines[i];
                EXPECT_TRUE(i == 0 || lines[i][0] == '\t') << lines[i];
            }
            EXPECT_EQ(Unfolded(field),
                      "DKIM-Signature:v=1;a=rsa-sha256;c=relaxed/relaxed;"
                      "d=mail.example.test;s=selector2027;h=" +
                          names + ";bh=" + std::string(44, 'H') + ";b=" + b);
        }
    }
}

// The name list folds only after its colons, each name whole.
TEST(DkimSignatureField, NameListFoldsAfterColons) {
    const std::string field = FoldDkimSignatureField(Tags(LONG_NAMES, ""));
    const std::size_t start = field.find("h=From");
    const std::size_t end = field.find(';', start);
    std::size_t folds = 0;
    for (std::size_t at = field.find("\r\n\t", start); at < end;
         at = field.find("\r\n\t", at + 1)) {
        EXPECT_EQ(field[at - 1], ':') << field;
        ++folds;
    }
    EXPECT_GE(folds, 2u) << field;
}

// b= begins a line of its own, so the text before its value is the same whatever the value:
// that text is what the signature covers.
TEST(DkimSignatureField, TextBeforeSignatureValueDoesNotDependOnIt) {
    for (const std::string& names : {SHORT_NAMES, LONG_NAMES}) {
        const std::string empty = FoldDkimSignatureField(Tags(names, ""));
        EXPECT_EQ(empty.substr(empty.size() - 6), ";\r\n\tb=");
        for (std::size_t length : {1u, 88u, 344u}) {
            const std::string full = FoldDkimSignatureField(Tags(names, std::string(length, 'B')));
            EXPECT_EQ(full.compare(0, empty.size(), empty), 0) << length;
        }
    }
}

}  // namespace
