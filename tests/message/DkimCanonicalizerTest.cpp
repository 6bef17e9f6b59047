/*
 * Checks the simple and relaxed canonical forms of header fields and of bodies against tables of
 * expected text. Fields go through CanonicalHeaderField in one call. Bodies go through a
 * CDkimBodyCanonicalizer that is fed in pieces and then finished, so the body tests also cover
 * what has to be carried from one piece to the next.
 */
#include "message/DkimCanonicalizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvelin::CanonicalHeaderField;
using corvelin::CDkimBodyCanonicalizer;

constexpr DkimCanonicalization SIMPLE = DkimCanonicalization::Simple;
constexpr DkimCanonicalization RELAXED = DkimCanonicalization::Relaxed;

struct SFieldCase {
    const char* name;
    const char* field;
    // Both forms end in CR LF even when the field does not, as in "WithoutLineEnd"; apart from
    // that, simple leaves the bytes alone.
    const char* simple;
    // Relaxed lowers the name, drops white space around the colon and at the end, and turns a fold
    // or an inner run into one space: "B : Y\t\r\n\tZ  " becomes "b:Y Z".
    const char* relaxed;
};

// RFC 6376 §3.4.1 and §3.4.2, with the example of §3.4.5 first.
const SFieldCase FIELD_CASES[] = {
    {"RfcExampleA", "A: X\r\n", "A: X\r\n", "a:X\r\n"},
    {"RfcExampleB", "B : Y\t\r\n\tZ  \r\n", "B : Y\t\r\n\tZ  \r\n", "b:Y Z\r\n"},
    {"NameLowered", "Content-TYPE: Text/Plain\r\n", "Content-TYPE: Text/Plain\r\n",
     "content-type:Text/Plain\r\n"},
    {"InnerRunsOneSpace", "Subject:  a \t  b\r\n", "Subject:  a \t  b\r\n", "subject:a b\r\n"},
    {"FoldBeforeText", "To:\r\n ann@x,\r\n\tbob@x\r\n", "To:\r\n ann@x,\r\n\tbob@x\r\n",
     "to:ann@x, bob@x\r\n"},
    {"EmptyValue", "Cc:   \r\n", "Cc:   \r\n", "cc:\r\n"},
    {"WithoutLineEnd", "DKIM-Signature: v=1;\r\n\tb=", "DKIM-Signature: v=1;\r\n\tb=\r\n",
     "dkim-signature:v=1; b=\r\n"},
    {"LoneCrAndLfAreText", "X: a\rb\nc\r\n", "X: a\rb\nc\r\n", "x:a\rb\nc\r\n"},
};

class DkimFieldTest : public testing::TestWithParam<SFieldCase> {};

TEST_P(DkimFieldTest, CanonicalForms) {
    EXPECT_EQ(CanonicalHeaderField(GetParam().field, SIMPLE), GetParam().simple);
    EXPECT_EQ(CanonicalHeaderField(GetParam().field, RELAXED), GetParam().relaxed);
}

// googletest finds this overload through the namespace of the struct, so the two must stay
// together; a failure then shows the row's name.
void PrintTo(const SFieldCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fields, DkimFieldTest, testing::ValuesIn(FIELD_CASES),
                         [](const testing::TestParamInfo<SFieldCase>& row) {
                             return std::string(row.param.name);
                         });

struct SBodyCase {
    const char* name;
    std::string body;
    // Simple drops only the empty lines at the end, and an empty body still gives one CR LF. A
    // line of white space is not empty here.
    std::string simple;
    // In relaxed form a line of white space becomes empty and is dropped at the end like any
    // other, so a body of such lines gives no text at all.
    std::string relaxed;
};

// RFC 6376 §3.4.3 and §3.4.4, with the example of §3.4.5 first.
const SBodyCase BODY_CASES[] = {
    {"RfcExample", " C \r\nD \t E\r\n\r\n\r\n", " C \r\nD \t E\r\n", " C\r\nD E\r\n"},
    {"EmptyBody", "", "\r\n", ""},
    {"OnlyEmptyLines", "\r\n\r\n\r\n", "\r\n", ""},
    {"OnlyWhiteSpaceLines", "  \r\n\t\r\n", "  \r\n\t\r\n", ""},
    {"EmptyLinesInsideKept", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
    {"UnterminatedLastLine", "a\r\nlast", "a\r\nlast\r\n", "a\r\nlast\r\n"},
    // A transfer ends the last line, so the trailing white space goes as on any other line.
    {"UnterminatedLineWithSpace", "last \t", "last \t\r\n", "last\r\n"},
    {"LoneCrAndLfAreText", "a\rb\nc\r", "a\rb\nc\r\r\n", "a\rb\nc\r\r\n"},
    {"CrBeforeLineEnd", "a\r\r\n", "a\r\r\n", "a\r\r\n"},
    {"LeadingSpaceOneSpace", "\t\t x\r\n", "\t\t x\r\n", " x\r\n"},
};

class DkimBodyTest : public testing::TestWithParam<SBodyCase> {};

// Each call uses a fresh canonicalizer, so nothing carries over between cases. Finish comes last,
// because only then is it known that no more text follows.
std::string Canonical(DkimCanonicalization canonicalization, const std::string& first,
                      const std::string& second = "") {
    CDkimBodyCanonicalizer canonicalizer(canonicalization);
    std::string out;
    canonicalizer.Append(first, out);
    canonicalizer.Append(second, out);
    canonicalizer.Finish(out);
    return out;
}

// Every two-piece split of the body gives the same canonical text.
TEST_P(DkimBodyTest, CanonicalFormsInEveryTwoPieceSplit) {
    const SBodyCase& c = GetParam();
    // The bound includes size(), so either piece may be empty, and the split also falls between a
    // CR and its LF and among the empty lines at the end.
    for (std::size_t at = 0; at <= c.body.size(); ++at) {
        const std::string first = c.body.substr(0, at);
        const std::string second = c.body.substr(at);
        EXPECT_EQ(Canonical(SIMPLE, first, second), c.simple) << "split at " << at;
        EXPECT_EQ(Canonical(RELAXED, first, second), c.relaxed) << "split at " << at;
    }
}

void PrintTo(const SBodyCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bodies, DkimBodyTest, testing::ValuesIn(BODY_CASES),
                         [](const testing::TestParamInfo<SBodyCase>& row) {
                             return std::string(row.param.name);
                         });

// What a body becomes on the way (the transfer ends an unterminated last line with CR LF) does
// not change its canonical form, so a signature over the written text holds for the delivered.
TEST(DkimBody, CanonicalFormSurvivesTheTransfersLineEnd) {
    // With the added CR LF, "a\r\n" gains an empty last line, which both forms drop again; "x \t"
    // gets the same line end from the canonicalizer when it has none.
    for (const char* body : {"", "x", "x \t", "a\r\n", "a\r\n\r\n", "a\r\nb  "}) {
        for (DkimCanonicalization canonicalization : {SIMPLE, RELAXED}) {
            if (canonicalization == RELAXED || *body != '\0') {
                EXPECT_EQ(Canonical(canonicalization, body),
                          Canonical(canonicalization, std::string(body) + "\r\n"))
                    << '"' << body << '"';
            }
        }
    }
}

}  // namespace
