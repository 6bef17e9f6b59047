/*
 * Checks CMXLookup against a name server that is started anew for each test and answers from a
 * fixed zone. The fixture publishes the server's address in an environment variable, which has to
 * happen before the first lookup. A table of cases plays calls on a lookup object and compares
 * both the returned text and, for listed names, the number of questions that reached the server.
 * Those numbers make the cache visible: a repeated name that raises no count was answered from
 * memory. A last test asks for the same name through two objects in turn.
 */
#include "smtp/MXLookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/DnsServer.h"
#include "tests/support/MXTestZone.h"

namespace {

using corvelin::test::CDnsServer;

class MXLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no lookup runs without a
        // server.
        ASSERT_TRUE(m_server.Start(corvelin::test::MXTestZone())) << m_server.Error();
        // The final 1 replaces a value already present in the environment.
        setenv("CORVELIN_DNS_SERVER", m_server.Address().c_str(), 1);
    }
    // Runs after a failed test too, so the address of a stopped server does not leak into later
    // tests of the same process.
    void TearDown() override { unsetenv("CORVELIN_DNS_SERVER"); }

    CDnsServer m_server;
};

// One call: LookupMX, or LookupMXIP when address is set; result nullptr when nothing is found.
struct CStep {
    const char* text;
    bool address;
    const char* result;
};

// The questions the server must have seen for a name during a case ("" counts every name).
struct CCount {
    const char* name;
    int queries;
};

// Each case runs its calls on one new lookup object (one cache) against the records of
// MXTestZone; the answer orders it relies on are pinned by the resolver's own tests.
TEST_F(MXLookupTest, EdgeCasesAgainstARealNameServer) {
    struct Case {
        const char* name;
        std::vector<CStep> steps;
        std::vector<CCount> counts;
    };
    // In the row on capitals, the server must count 2 questions under many.test.invalid: the first
    // spelling asks once, MANY asks again, and the third call is served from the first entry. So
    // the cache compares letters exactly, while the server's counter ignores case.
    const Case cases[] = {
        {"an address and its bare domain share one entry",
         {{"ann@many.test.invalid", false, "primary.test.invalid"},
          {"many.test.invalid", false, "primary.test.invalid"}},
         {{"many.test.invalid", 1}}},
        {"the lowest preference wins though listed second of three",
         {{"many.test.invalid", false, "primary.test.invalid"}},
         {}},
        {"a tie goes to the first of the equal ones in the answer",
         {{"tie.test.invalid", false, "tieb.test.invalid"}},
         {}},
        {"a CNAME ahead of the MX records is no exchanger",
         {{"alias.test.invalid", false, "primary.test.invalid"}},
         {}},
        {"an answer holding only a CNAME names no exchanger, and is asked once",
         {{"alias2.test.invalid", false, nullptr}, {"alias2.test.invalid", false, nullptr}},
         {{"alias2.test.invalid", 1}}},
        {"the domain is everything after the first of two at signs",
         {{"ann@b@two.test.invalid", false, "at.test.invalid"}},
         {{"b@two.test.invalid", 1}}},
        {"an empty domain asks nothing",
         {{"ann@", false, nullptr}, {"", false, nullptr}, {"ann@", true, nullptr}},
         {{"", 0}}},
        {"a domain without MX records is asked once",
         {{"nomx.test.invalid", false, nullptr}, {"nomx.test.invalid", false, nullptr}},
         {{"nomx.test.invalid", 1}}},
        {"an unknown domain is asked once",
         {{"x@unknown.test.invalid", false, nullptr}, {"unknown.test.invalid", true, nullptr}},
         {{"unknown.test.invalid", 1}}},
        {"an exchanger named UNK stays known after the first lookup",
         {{"unk.test.invalid", false, "UNK"}, {"unk.test.invalid", false, "UNK"}},
         {{"unk.test.invalid", 1}}},
        {"a null MX names no exchanger", {{"null.test.invalid", false, nullptr}}, {}},
        {"an MX record too short for its data names no exchanger",
         {{"broken.test.invalid", false, nullptr}},
         {}},
        {"differently capitalised domains are separate entries",
         {{"many.test.invalid", false, "primary.test.invalid"},
          {"MANY.test.invalid", false, "primary.test.invalid"},
          {"many.test.invalid", false, "primary.test.invalid"}},
         {{"many.test.invalid", 2}}},
        {"the address is the chosen exchanger's, looked up at every call",
         {{"many.test.invalid", false, "primary.test.invalid"},
          {"many.test.invalid", true, "127.0.0.7"},
          {"bob@many.test.invalid", true, "127.0.0.7"}},
         {{"many.test.invalid", 1}, {"primary.test.invalid", 2}}},
        {"an exchanger without an address gives its host name",
         {{"noaddr.test.invalid", true, "lonely.test.invalid"}},
         {{"lonely.test.invalid", 1}}},
        {"an exchanger behind a CNAME gives the address at its end",
         {{"cnamed.test.invalid", true, "127.0.0.7"}},
         {{"www.test.invalid", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters run on from row to row, and many.test.invalid is asked in several of them,
        // so a row is judged by the difference. Entries stand in the order of c.counts, which the
        // closing loop relies on for its index.
        std::vector<std::pair<const char*, int>> before;
        for (const CCount& count : c.counts) {
            before.emplace_back(count.name, m_server.Queries(count.name));
        }
        CMXLookup lookup;
        for (const CStep& step : c.steps) {
            // Starting from a non-empty text shows that a failed lookup clears the string instead
            // of leaving it alone.
            std::string result = "stale";
            bool found = step.address ? lookup.LookupMXIP(step.text, result)
                                      : lookup.LookupMX(step.text, result);
            EXPECT_EQ(found, step.result != nullptr) << step.text;
            EXPECT_EQ(result, step.result != nullptr ? step.result : "") << step.text;
        }
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(m_server.Queries(c.counts[i].name) - before[i].second, c.counts[i].queries)
                << c.counts[i].name;
        }
    }
}

// The cache belongs to one object: a new one asks again.
TEST_F(MXLookupTest, EveryObjectHasACacheOfItsOwn) {
    std::string result;
    for (int object = 0; object < 2; ++object) {
        CMXLookup lookup;
        EXPECT_TRUE(lookup.LookupMX("many.test.invalid", result));
        EXPECT_TRUE(lookup.LookupMX("many.test.invalid", result));
        // Two calls on the first object must leave the counter at 1, and two on the second at 2; a
        // cache shared between the objects would leave it at 1.
        EXPECT_EQ(m_server.Queries("many.test.invalid"), object + 1);
    }
}

}  // namespace
