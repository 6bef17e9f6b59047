/*
 * Tests the signing of a message text with CDkimSigner::Sign, and the helpers around it that read
 * settings, header name lists and header fields. The signer tests share one temporary directory
 * and one set of keys for the whole suite, while each test starts from fresh settings and changes
 * what it needs. The fixture turns a refusal into text, so one comparison covers both the failure
 * and its reason. The tests at the end need neither keys nor files.
 */
#include "message/DkimSigner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/LastError.h"
#include "tests/support/DkimKeys.h"
#include "tests/support/TempDirectory.h"

namespace {

using corvelin::CDkimSigner;
using corvelin::test::CDkimKeys;
using corvelin::test::CTempDirectory;

// The From address agrees with the default sender of the fixture's Sign, and the domain set in
// SetUp is a parent of its domain.
const std::string TEXT = "From: Sam <sam@mail.example.test>\r\nSubject: x\r\n\r\nbody\r\n";

class DkimSignerTest : public testing::Test {
protected:
    // Runs once for the suite. The directory comes first because the keys are made inside it.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<CTempDirectory>("dkim-signer");
        s_keys = std::make_unique<CDkimKeys>(s_dir->Path());
        // The file exists but holds no PEM text, for the "NotPem" row. The temporary stream closes
        // at the end of the statement, so the text is written before a test reads it.
        std::ofstream(s_dir->PathOf("text.key")) << "not a key\n";
    }
    // Goes in the reverse order of the set-up: the keys are released while their directory still
    // exists.
    static void TearDownTestSuite() {
        s_keys.reset();
        s_dir.reset();
    }
    void SetUp() override {
        // When the keys could not be made, this fatal check keeps googletest from running the test
        // body, so the cause is reported instead of a string of key file errors.
        ASSERT_TRUE(s_keys->Made());
        // Begins again from the defaults, so that a repeated call also drops whatever was changed
        // since the last one.
        m_settings = CDkimSettings();
        m_settings.m_domain = "example.test";
        m_settings.m_selector = "rsa";
        m_settings.m_keyFile = s_keys->Key("rsa");
    }

    // The field, or "refused: " and the reason.
    std::string Sign(const std::string& text = TEXT,
                     const std::string& from = "sam@mail.example.test") {
        std::string field;
        std::string failure;
        if (!CDkimSigner::Sign(m_settings, from, text, field, failure)) {
            // A refused call must hand back no part of a field, even when it fails late.
            EXPECT_EQ(field, "");
            return "refused: " + failure;
        }
        return field;
    }

    static std::unique_ptr<CTempDirectory> s_dir;
    static std::unique_ptr<CDkimKeys> s_keys;
    CDkimSettings m_settings;
};

std::unique_ptr<CTempDirectory> DkimSignerTest::s_dir;
std::unique_ptr<CDkimKeys> DkimSignerTest::s_keys;

// What the signer refuses, each with its exact reason; nothing is signed then.
TEST_F(DkimSignerTest, RefusesWhatCannotBeSigned) {
    const std::string dir = s_dir->Path();
    // A parent domain has to match whole labels. "mail.example.test" ends in "ample.test" as plain
    // text, but an "x" and not a dot stands before it, so that row is refused.
    const struct {
        const char* name;
        std::function<void(CDkimSettings&)> change;
        // Empty stands for the default sender, and an empty text for TEXT, so a row spells out
        // only what it changes. A really empty sender or text can't be tested through this table.
        std::string from;
        std::string text;
        // Without the "refused: " that the fixture's Sign puts in front.
        std::string reason;
    } rows[] = {
        {"NoDomain", [](CDkimSettings& s) { s.m_domain = ""; }, "", "", "no DKIMDomain is set"},
        {"DomainNotAName", [](CDkimSettings& s) { s.m_domain = "example.test; x=1"; }, "", "",
         "DKIMDomain \"example.test; x=1\" is not a domain name"},
        {"DomainEmptyLabel", [](CDkimSettings& s) { s.m_domain = "example..test"; }, "", "",
         "DKIMDomain \"example..test\" is not a domain name"},
        {"DomainUnrelated", [](CDkimSettings& s) { s.m_domain = "other.test"; }, "", "",
         "DKIMDomain \"other.test\" is neither the From domain \"mail.example.test\" nor a "
         "parent of it"},
        {"DomainOnlyASuffix", [](CDkimSettings& s) { s.m_domain = "ample.test"; }, "", "",
         "DKIMDomain \"ample.test\" is neither the From domain \"mail.example.test\" nor a "
         "parent of it"},
        {"DomainBelowFrom", [](CDkimSettings& s) { s.m_domain = "x.mail.example.test"; }, "", "",
         "DKIMDomain \"x.mail.example.test\" is neither the From domain \"mail.example.test\" "
         "nor a parent of it"},
        {"FromWithoutDomain", [](CDkimSettings&) {}, "sam", "",
         "the From address \"sam\" has no domain"},
        {"NoSelector", [](CDkimSettings& s) { s.m_selector = ""; }, "", "",
         "no DKIMSelector is set"},
        {"SelectorNotASelector", [](CDkimSettings& s) { s.m_selector = "a;b"; }, "", "",
         "DKIMSelector \"a;b\" is not a selector"},
        {"HeaderListNotNames", [](CDkimSettings& s) { s.m_headers = "From:Sub ject"; }, "", "",
         "DKIMHeaders \"From:Sub ject\" is not a list of field names"},
        {"NoKeyFile", [](CDkimSettings& s) { s.m_keyFile = ""; }, "", "", "no DKIMKeyFile is set"},
        {"MissingKeyFile", [&](CDkimSettings& s) { s.m_keyFile = dir + "/none.key"; }, "", "",
         "the key file \"" + dir +
             "/none.key\" cannot be read: " + corvelin::DescribeSystemError(ERROR_FILE_NOT_FOUND)},
        {"NotPem", [&](CDkimSettings& s) { s.m_keyFile = dir + "/text.key"; }, "", "",
         "the key file \"" + dir +
             "/text.key\" holds no PEM private key that can be read without a passphrase"},
        {"EncryptedKey", [&](CDkimSettings& s) { s.m_keyFile = s_keys->Key("locked"); }, "", "",
         "the key file \"" + s_keys->Key("locked") +
             "\" holds no PEM private key that can be read without a passphrase"},
        {"EcKey", [&](CDkimSettings& s) { s.m_keyFile = s_keys->Key("ec"); }, "", "",
         "the key in \"" + s_keys->Key("ec") +
             "\" is of type EC; DKIM signs with RSA or Ed25519 keys"},
        {"RsaKeyOneBitShort", [&](CDkimSettings& s) { s.m_keyFile = s_keys->Key("rsa1023"); }, "",
         "",
         "the RSA key in \"" + s_keys->Key("rsa1023") +
             "\" has 1023 bits; DKIM needs at least 1024"},
        {"NoFromField", [](CDkimSettings&) {}, "", "Subject: x\r\n\r\nbody\r\n",
         "the header has no From field"},
        {"TwoFromFields", [](CDkimSettings&) {}, "",
         "From: sam@mail.example.test\r\nfrom: eve@example.test\r\n\r\nbody\r\n",
         "the header has more than one From field"},
    };
    for (const auto& row : rows) {
        // googletest calls SetUp once for a test, not for each row. Without this call the empty
        // domain of the first row would still be set in the rows that change only the selector or
        // the key.
        SetUp();
        row.change(m_settings);
        EXPECT_EQ(Sign(row.text.empty() ? TEXT : row.text,
                       row.from.empty() ? "sam@mail.example.test" : row.from),
                  "refused: " + row.reason)
            << row.name;
    }
}

// The other side of each boundary: the From domain itself, a parent in any case, the
// smallest RSA key, and Ed25519.
TEST_F(DkimSignerTest, SignsWithTheFromDomainOrAParent) {
    const struct {
        const char* domain;
        const char* key;
        // No setting names the algorithm; it follows from the type of the key in the file.
        const char* algorithm;
    } rows[] = {
        {"mail.example.test", "rsa", "a=rsa-sha256;"},
        {"EXAMPLE.test", "rsa1024", "a=rsa-sha256;"},
        {"test", "ed25519", "a=ed25519-sha256;"},
    };
    for (const auto& row : rows) {
        m_settings.m_domain = row.domain;
        m_settings.m_keyFile = s_keys->Key(row.key);
        const std::string field = Sign();
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(field.rfind("DKIM-Signature: v=1; ", 0), 0u) << field;
        EXPECT_NE(field.find(row.algorithm), std::string::npos) << field;
        // The domain is matched without regard to case but written as configured: "EXAMPLE.test"
        // keeps its capitals in d=.
        EXPECT_NE(field.find(std::string("d=") + row.domain + ";"), std::string::npos) << field;
    }
}

// h= names each field signed: in the list's order, once for each field of that name, names
// the header lacks left out, From first when the list does not name it.
TEST_F(DkimSignerTest, SignedFieldsFollowTheListAndTheHeader) {
    // From leads because the list lacks it, X-Twice stands twice because the header has two, and
    // Absent drops out. "SUBJECT" repeats "subject" in another case and adds nothing; the spelling
    // listed first is the one written.
    m_settings.m_headers = "subject : X-Twice:Absent:SUBJECT";
    const std::string field =
        Sign("X-Twice: 1\r\nFrom: sam@mail.example.test\r\nSubject: s\r\nX-Twice: 2\r\n\r\n");
    EXPECT_NE(field.find("\th=From:subject:X-Twice:X-Twice;"), std::string::npos) << field;
}

TEST(DkimSettings, CanonicalizationTakesTheTwoFormsOnly) {
    CDkimSettings settings;
    EXPECT_EQ(DkimCanonicalizationText(settings), "relaxed/relaxed");
    // Case does not matter on the way in; the text form comes back in lower case.
    EXPECT_TRUE(SetDkimCanonicalization(settings, "Simple/SIMPLE"));
    EXPECT_EQ(DkimCanonicalizationText(settings), "simple/simple");
    for (const char* refused : {"relaxed/simple", "simple/relaxed", "relaxed", "simple", "",
                                "relaxed/relaxed ", "nofws"}) {
        EXPECT_FALSE(SetDkimCanonicalization(settings, refused)) << refused;
        // A refused text leaves the settings as they were. The value set before differs from the
        // default, so a fall back to the default would show here too.
        EXPECT_EQ(DkimCanonicalizationText(settings), "simple/simple") << refused;
    }
    EXPECT_TRUE(SetDkimCanonicalization(settings, "relaxed/relaxed"));
    EXPECT_EQ(DkimCanonicalizationText(settings), "relaxed/relaxed");
}

TEST(DkimSettings, HeaderListsAndTheirNames) {
    EXPECT_TRUE(IsDkimHeaderList(CDkimSettings::DEFAULT_HEADERS));
    // Empty entries and white space around a name are accepted; DkimHeaderNames skips them.
    EXPECT_TRUE(IsDkimHeaderList(" To : :Subject:"));
    EXPECT_TRUE(IsDkimHeaderList(""));
    // Refused are a space inside a name, the control character DEL and bytes beyond ASCII. The
    // last literal is in two parts because an "f" right after \xA9 would be read as one more hex
    // digit.
    for (const char* refused : {"From:Sub ject", "From:Subj\x7F",
                                "From:R\xC3\xA9"
                                "f"}) {
        EXPECT_FALSE(IsDkimHeaderList(refused)) << refused;
    }
    // The first spelling of a name wins, so "subject" stays and "Subject" goes. "FROM" counts as
    // From, so none is put in front.
    EXPECT_THAT(DkimHeaderNames(" To : :subject:FROM:Subject"),
                testing::ElementsAre("To", "subject", "FROM"));
    EXPECT_THAT(DkimHeaderNames("To"), testing::ElementsAre("From", "To"));
    EXPECT_THAT(DkimHeaderNames(""), testing::ElementsAre("From"));
}

TEST(DkimHeaderFields, SplitAsAReaderSplits) {
    const auto fields = corvelin::SplitHeaderFields(
        "From: a\r\nSubject : long\r\n\tcontinued\r\n  again\r\nNo colon here\r\n\r\nX: body\r\n");
    // Fatal, because the checks below index three fields. The blank line ends the header, so "X:
    // body" is not among them.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "From");
    EXPECT_EQ(fields[0].text, "From: a\r\n");
    EXPECT_EQ(fields[1].name, "Subject");
    // The text keeps its continuation lines and the space before the colon, while the name is
    // given without that space.
    EXPECT_EQ(fields[1].text, "Subject : long\r\n\tcontinued\r\n  again\r\n");
    // A line without a colon still makes a field, with an empty name.
    EXPECT_EQ(fields[2].name, "");
}

}  // namespace
