// Signed compositions checked by verifiers no one here wrote: Debian's python3-dkim, with the
// test's own public keys served in place of DNS, and opendkim-testmsg's body hash.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoding/Base64Codec.h"
#include "message/DkimCanonicalizer.h"
#include "message/MailMessage.h"
#include "tests/message/ModelFixture.h"
#include "tests/support/DkimKeys.h"

namespace {

using corvelin::test::CDkimKeys;

// One message of the composition table, built on a message that has its sender and date.
struct SRow {
    const char* name;
    std::function<void(CMailMessage&, const std::string& dir)> fill;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const SRow ROWS[] = {
    {"Text",
     [](CMailMessage& m, const std::string&) {
         m.SetPlainText(
             "Hello,\r\n.a line with a period\r\n  indented  line \t\r\nend\r\n\r\n\r\n");
     }},
    {"Html",
     [](CMailMessage& m, const std::string&) {
         m.SetPlainText("Plain caf\xE9\n.dot");
         m.SetHTML("<p>a=b</p>\r\n<p>" + std::string(200, 'w') + "</p>", "");
     }},
    {"Attachments",
     [](CMailMessage& m, const std::string& dir) {
         m.SetPlainText("See the files.");
         std::string binary;
         for (int i = 0; i < 3000; ++i) {
             binary.push_back(static_cast<char>(i * 7));
         }
         WriteBytes(dir + "/data.bin", binary);
         WriteBytes(dir + "/notes.txt", "one\r\ntwo\r\n");
         ASSERT_EQ(m.AddAttachments(dir + "/data.bin;" + dir + "/notes.txt"), 2);
     }},
    // Larger than the slices in which the body is hashed.
    {"LargeAttachment",
     [](CMailMessage& m, const std::string& dir) {
         std::string text;
         for (int i = 0; i < 40000; ++i) {
             text += "line " + std::to_string(i) + (i % 3 == 0 ? " \t \r\n" : "\r\n");
         }
         WriteBytes(dir + "/large.txt", text);
         ASSERT_EQ(m.AddAttachments(dir + "/large.txt"), 1);
     }},
    {"NonAsciiHeaders",
     [](CMailMessage& m, const std::string&) {
         m.m_body.m_charset = "utf-8";
         m.m_sender = CMailAddress("J\xC3\xBCrgen M\xC3\xBCller", "juergen@mail.example.test");
         m.AddRecipients("\"Zo\xC3\xAB\" <zoe@example.test>", RecipientTo);
         m.m_subject =
             "Gr\xC3\xBC\xC3\x9F"
             "e \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC";
         m.SetPlainText(
             "Gr\xC3\xBC\xC3\x9F"
             "e\r\n");
     }},
    {"LongFoldedHeaders",
     [](CMailMessage& m, const std::string&) {
         std::string subject;
         for (int i = 0; i < 150; ++i) {
             subject += "word" + std::to_string(i) + " ";
         }
         m.m_subject = subject;
         m.AddCustomHeader("X-Folded: first\r\n\tsecond   part\r\n  third");
         // Two fields of one name are signed last first: the order is checked too.
         m.AddCustomHeader("X-Twice: one");
         m.AddCustomHeader("X-Twice: two");
         m.AddCustomHeader("Message-ID: <long." + std::string(60, 'm') + "@example.test>");
         m.m_dkim.m_headers = std::string(CDkimSettings::DEFAULT_HEADERS) +
                              ":X-Folded:X-Twice:X-Mailer:Reply-To:In-Reply-To:References:List-Id";
         m.SetPlainText("Short.");
     }},
    {"BodyWithoutFinalLineEnd",
     [](CMailMessage& m, const std::string&) { m.SetPlainText("no line end"); }},
    {"EmptyBody", [](CMailMessage& m, const std::string&) { m.SetPlainText(""); }},
};

struct SSigning {
    const char* key;
    DkimCanonicalization canonicalization;
};

const SSigning SIGNINGS[] = {
    {"rsa", DkimCanonicalization::Relaxed},
    {"rsa", DkimCanonicalization::Simple},
    {"ed25519", DkimCanonicalization::Relaxed},
    {"ed25519", DkimCanonicalization::Simple},
};

std::string SigningName(const SSigning& signing) {
    return std::string(signing.key) +
           (signing.canonicalization == DkimCanonicalization::Relaxed ? "/relaxed" : "/simple");
}

class DkimVerificationTest : public ModelTest {
protected:
    static void SetUpTestSuite() {
        s_keyDir = std::make_unique<corvelin::test::CTempDirectory>("dkim-keys");
        s_keys = std::make_unique<CDkimKeys>(s_keyDir->Path());
    }
    static void TearDownTestSuite() {
        s_keys.reset();
        s_keyDir.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_keys->Made()); }

    // A fresh message of row, signed as signing says.
    std::unique_ptr<CMailMessage> Compose(const SRow& row, const SSigning& signing) {
        auto message = std::make_unique<CMailMessage>();
        message->m_date = FIXED_DATE;
        message->m_sender = CMailAddress("Sam", "sam@mail.example.test");
        message->AddRecipients("ann@example.test; Bob <bob@example.test>", RecipientTo);
        message->AddRecipients("carol@example.test", RecipientCc);
        message->m_subject = "Signed and sealed";
        row.fill(*message, m_dir);
        message->m_dkim.m_sign = true;
        message->m_dkim.m_domain = "example.test";
        message->m_dkim.m_selector = signing.key;
        message->m_dkim.m_keyFile = s_keys->Key(signing.key);
        message->m_dkim.m_headerCanonicalization = signing.canonicalization;
        message->m_dkim.m_bodyCanonicalization = signing.canonicalization;
        return message;
    }

    std::string Signed(const SRow& row, const SSigning& signing) {
        std::unique_ptr<CMailMessage> message = Compose(row, signing);
        const std::string text = message->ComposeText();
        EXPECT_EQ(message->GetComposeFailure(), "");
        return text;
    }

    static std::unique_ptr<corvelin::test::CTempDirectory> s_keyDir;
    static std::unique_ptr<CDkimKeys> s_keys;
};

std::unique_ptr<corvelin::test::CTempDirectory> DkimVerificationTest::s_keyDir;
std::unique_ptr<CDkimKeys> DkimVerificationTest::s_keys;

// Every row verifies with both algorithms and both canonicalisations, the signature first.
TEST_F(DkimVerificationTest, EveryRowVerifiesWithBothAlgorithmsAndCanonicalizations) {
    std::vector<std::string> texts;
    std::vector<std::string> names;
    for (const SRow& row : ROWS) {
        for (const SSigning& signing : SIGNINGS) {
            texts.push_back(Signed(row, signing));
            names.push_back(std::string(row.name) + " " + SigningName(signing));
            EXPECT_EQ(texts.back().rfind("DKIM-Signature: v=1; a=", 0), 0u) << names.back();
        }
    }
    const std::vector<std::string> results = s_keys->VerifyTexts(texts);
    ASSERT_EQ(results.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(results[i], "pass") << names[i] << "\n" << texts[i];
    }
}

// A 1024-bit RSA key is the smallest a signer may use; it signs, and the signature verifies.
TEST_F(DkimVerificationTest, SmallestAllowedRsaKeyVerifies) {
    EXPECT_EQ(s_keys->VerifyTexts({Signed(ROWS[0], {"rsa1024", DkimCanonicalization::Relaxed})}),
              std::vector<std::string>{"pass"});
}

// What the signature protects: one body byte or the Subject changed afterwards fails.
TEST_F(DkimVerificationTest, ChangeAfterSigningFails) {
    std::vector<std::string> texts;
    for (const SSigning& signing : SIGNINGS) {
        const std::string text = Signed(ROWS[0], signing);
        std::string body = text;
        body[body.find("a line with") + 2] = 'L';
        std::string subject = text;
        subject.replace(subject.find("Subject: Signed"), 15, "Subject: Sighed");
        texts.push_back(body);
        texts.push_back(subject);
    }
    for (const std::string& result : s_keys->VerifyTexts(texts)) {
        EXPECT_EQ(result.rfind("fail", 0), 0u) << result;
    }
}

// Relaxed canonicalisation ignores how a field is folded and how much white space it has, in
// the header and the body; simple canonicalisation does not, which shows the change is real.
TEST_F(DkimVerificationTest, RelaxedSignatureSurvivesRefolding) {
    const auto refold = [](std::string text) {
        text.replace(text.find("Subject: Signed and sealed"), 26,
                     "Subject:  Signed\r\n\tand   sealed ");
        text.replace(text.find("To: "), 4, "To:\r\n ");
        text.replace(text.find("  indented  line"), 16, " indented line");
        return text;
    };
    const std::vector<std::string> results = s_keys->VerifyTexts({
        refold(Signed(ROWS[0], SIGNINGS[0])),
        refold(Signed(ROWS[0], SIGNINGS[2])),
        refold(Signed(ROWS[0], SIGNINGS[1])),
        refold(Signed(ROWS[0], SIGNINGS[3])),
    });
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], "pass");
    EXPECT_EQ(results[1], "pass");
    EXPECT_EQ(results[2].rfind("fail", 0), 0u) << results[2];
    EXPECT_EQ(results[3].rfind("fail", 0), 0u) << results[3];
}

// The same message signed twice gives the same text: repeated renderings stay equal.
TEST_F(DkimVerificationTest, SigningIsRepeatable) {
    for (const SSigning& signing : SIGNINGS) {
        std::unique_ptr<CMailMessage> message = Compose(ROWS[2], signing);
        EXPECT_EQ(message->ComposeText(), message->ComposeText()) << SigningName(signing);
    }
}

std::string Sha1Base64(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    corvelin::CBase64Codec codec;
    codec.Encode(digest, length);
    return codec.GetEncodedData();
}

// opendkim-testmsg signs with rsa-sha1 over the simple body: the SHA-1 of our simple canonical
// body must be its bh= for every row.
TEST_F(DkimVerificationTest, SimpleBodyMatchesOpendkimBodyHash) {
    for (const SRow& row : ROWS) {
        std::unique_ptr<CMailMessage> message = Compose(row, SIGNINGS[0]);
        message->m_dkim.m_sign = false;
        const std::string text = message->ComposeText();
        corvelin::CDkimBodyCanonicalizer canonicalizer(DkimCanonicalization::Simple);
        std::string canonical;
        const std::string_view body = std::string_view(text).substr(text.find("\r\n\r\n") + 4);
        canonicalizer.Append(body, canonical);
        canonicalizer.Finish(canonical);
        // libopendkim 2.11 leaves out the CR LF that ends an unterminated body of more than
        // 4096 bytes (RFC 6376 §3.4.3 adds it; python3-dkim and we do): no comparison there.
        if (body.size() > 4096 && body.substr(body.size() - 2) != "\r\n") {
            continue;
        }
        EXPECT_EQ(s_keys->OpendkimBodyHash(text), Sha1Base64(canonical)) << row.name;
    }
}

}  // namespace
