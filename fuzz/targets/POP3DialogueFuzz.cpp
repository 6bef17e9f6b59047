// A whole POP3 dialogue (greeting, USER, PASS, STAT, LIST, UIDL, RETR, TOP, DELE, QUIT) as the
// client reads it, against fuzzed server bytes delivered in pieces by an in-memory source. Each
// reply agrees with a model of RFC 1939 §3 applied to the bytes not yet read: a status line ends
// at its CR LF and succeeds with "+OK" in any case (STAT wants the capitals and a size); a
// multi-line reply is its status line alone when negative, else runs to the end-of-data line,
// its data unstuffed (DotModel.h) and read into the listings as the listing parsers read them.
// A failed reply leaves its status line, or the bytes received, as the last response and the
// caller's text untouched (a multi-line reply that stops inside its data: its status line and
// a bounded piece of the data, where the data begin for a message and the unfinished line for
// a listing); a listing of more lines than the STAT count fails with its status line; the
// dialogue stops at the first failure, as the client does. The client's outcome names each
// ending: Ok, Refused for a negative reply, Malformed for a STAT line it cannot read, TooLong for
// the excess listing, and for a reply that never completes a time-out, a close or a bound,
// with its cause in words.
#include <string>
#include <utility>
#include <vector>

#include "encoding/AsciiCase.h"
#include "fuzz/DialogueInput.h"
#include "fuzz/DotModel.h"
#include "fuzz/FuzzTarget.h"
#include "pop3/POP3Client.h"
#include "pop3/POP3ReplyParser.h"

namespace {

enum class Step { Status, Stat, List, Uidl, Message };
using Kind = SDialogueOutcome::Kind;

constexpr LONG LISTED = 1000;  // the STAT count the listings are read with

constexpr Step STEPS[] = {Step::Status, Step::Status,  Step::Status,  Step::Stat,   Step::List,
                          Step::Uidl,   Step::Message, Step::Message, Step::Status, Step::Status};

class CFuzzClient : public CPOP3Client {
public:
    CFuzzClient(CByteSource& source, CTickSource& ticks) : CPOP3Client(source, ticks) {
        SetTimeout(1000);
    }

    bool Read(Step step, std::string& text) {
        LONG count = 0;
        LONG size = 0;
        switch (step) {
            case Step::Status:
                return ReadStatusLine();
            case Step::Stat:
                return ReadStatResponse(count, size);
            case Step::List:
                return ReadListResponse(LISTED);
            case Step::Uidl:
                return ReadUidlResponse(LISTED);
            case Step::Message:
                return ReadMultiLineResponse(text, 5000);
        }
        return false;
    }

    const CPOP3Listing<DWORD>& Sizes() const { return m_sizes; }
    const CPOP3UidListing& Uids() const { return m_uids; }
};

struct SReply {
    std::size_t length = 0;   // 0: never complete
    std::string_view status;  // the status line without its CR LF
    bool positive = false;
    std::string data;
    std::size_t entries = 0;  // lines of the data that begin with a message number
};

SReply Model(std::string_view rest, bool multiLine) {
    SReply reply;
    const std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos) {
        return reply;
    }
    reply.status = rest.substr(0, lineEnd);
    reply.positive = corvelin::StartsWithIgnoringCase(rest, "+OK");
    reply.length = lineEnd + 2;
    if (!multiLine || !reply.positive) {
        return reply;
    }
    const corvelin::fuzz::SUnstuffed body = corvelin::fuzz::UnstuffModel(rest.substr(lineEnd + 2));
    if (!body.ended) {
        reply.length = 0;
        return reply;
    }
    reply.length += body.taken;
    reply.data = body.data;  // the line end before the end-of-data line included
    std::vector<std::pair<LONG, DWORD>> entries;
    CPOP3ReplyParser::CollectSizes(body.data, entries);
    reply.entries = entries.size();
    return reply;
}

// What the last response shows of a reply that never completes.
std::string Shown(std::string_view rest, Step step) {
    const bool multiLine = step == Step::List || step == Step::Uidl || step == Step::Message;
    const std::size_t lineEnd = rest.find("\r\n");
    if (!multiLine || lineEnd == std::string_view::npos) {
        return std::string(rest.substr(0, CPOP3Client::MAX_STATUS_BYTES));
    }
    std::string data = corvelin::fuzz::UnstuffModel(rest.substr(lineEnd + 2)).data;
    if (step != Step::Message) {
        const std::size_t lastLine = data.rfind('\n');
        data.erase(0, lastLine == std::string::npos ? 0 : lastLine + 1);
    }
    return std::string(rest.substr(0, lineEnd + 2)) + data.substr(0, CPOP3Client::MAX_SHOWN_DATA);
}

template <typename Listing>
void CheckListing(const Listing& got, const Listing& expected) {
    FUZZ_CHECK(got.Size() == expected.Size());
    for (LONG number = 1; number <= 64; ++number) {
        const auto* a = got.Find(number);
        const auto* b = expected.Find(number);
        FUZZ_CHECK((a == nullptr) == (b == nullptr) && (a == nullptr || *a == *b));
    }
}

// Checks one successful reply's effect beyond its result.
void CheckSuccess(Step step, const SReply& reply, const CFuzzClient& client,
                  const std::string& text) {
    if (step == Step::List) {
        CPOP3Listing<DWORD> sizes;
        CPOP3ReplyParser::ParseSizes(reply.data, sizes);
        CheckListing(client.Sizes(), sizes);
    } else if (step == Step::Uidl) {
        CPOP3UidListing uids;
        CPOP3ReplyParser::ParseUids(reply.data, uids);
        CheckListing(client.Uids(), uids);
    } else if (step == Step::Message) {
        FUZZ_CHECK(text == reply.data);
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(pop3_dialogue) {
    corvelin::test::CFakeTicks ticks;
    corvelin::test::CMemorySource source(ticks);
    const std::string_view bytes = corvelin::fuzz::ScriptServer(input, source);
    CFuzzClient client(source, ticks);

    std::string_view rest = bytes;
    for (const Step step : STEPS) {
        const std::string before = client.GetLastResponse();
        std::string text = "untouched";
        const bool read = client.Read(step, text);
        const bool multiLine = step == Step::List || step == Step::Uidl || step == Step::Message;
        const SReply reply = Model(rest, multiLine);
        const SDialogueOutcome& outcome = client.Outcome();
        if (reply.length == 0) {
            FUZZ_CHECK(!read && client.GetLastResponse() == Shown(rest, step) &&
                       text == "untouched");
            FUZZ_CHECK((outcome.kind == Kind::TimedOut || outcome.kind == Kind::Closed ||
                        outcome.kind == Kind::TooLong) &&
                       !outcome.text.empty());
            return;
        }
        bool expected = reply.positive;
        if (step == Step::Stat) {
            expected = reply.status.starts_with("+OK") &&
                       CPOP3ReplyParser::ParseStat(reply.status).hasSize;
        }
        const bool overlong = (step == Step::List || step == Step::Uidl) && reply.positive &&
                              reply.entries > static_cast<std::size_t>(LISTED);
        expected = expected && !overlong;
        FUZZ_CHECK(read == expected);
        FUZZ_CHECK(outcome.kind == (read              ? Kind::Ok
                                    : !reply.positive ? Kind::Refused
                                    : overlong        ? Kind::TooLong
                                                      : Kind::Malformed));
        if (read) {
            CheckSuccess(step, reply, client, text);
        } else if (!reply.positive || overlong) {
            FUZZ_CHECK(client.GetLastResponse() == reply.status);
        } else {
            FUZZ_CHECK(client.GetLastResponse() == before);
        }
        FUZZ_CHECK(read || text == "untouched");
        rest.remove_prefix(reply.length);
        if (!read) {
            return;
        }
    }
}
