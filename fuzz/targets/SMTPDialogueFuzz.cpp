// A whole SMTP dialogue (greeting, EHLO, AUTH LOGIN, MAIL, two RCPT, DATA, end of data, QUIT) as
// the client reads it, against fuzzed server bytes delivered in pieces by an in-memory source.
// Each reply read agrees with a model of RFC 5321 §4.2 applied to the bytes not yet read: the
// reply ends with the first line that is not "ddd-"; it succeeds when a line carries the code
// the step expects; the last response is the text from that line on, or the last line; a reply
// that never completes fails with the bytes received as the last response, and the dialogue
// stops at the first failure, as the client does.
#include <string>

#include "fuzz/DialogueInput.h"
#include "fuzz/FuzzTarget.h"
#include "smtp/SMTPConnection.h"

namespace {

constexpr int STEPS[] = {220, 250, 334, 334, 235, 250, 250, 250, 354, 250, 221};
constexpr std::string_view CRLF = "\r\n";

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

bool Code(std::string_view line, int& code) {
    if (line.size() < 3 || !Digit(line[0]) || !Digit(line[1]) || !Digit(line[2]) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        return false;
    }
    code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    return true;
}

std::size_t ReplyLength(std::string_view rest) {
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find(CRLF, start);
        if (end == std::string_view::npos) {
            return 0;
        }
        const std::string_view line = rest.substr(start, end - start);
        if (!(line.size() >= 4 && Digit(line[0]) && Digit(line[1]) && Digit(line[2]) &&
              line[3] == '-')) {
            return end + 2;
        }
        start = end + 2;
    }
}

struct SVerdict {
    bool matched = false;
    bool hasCode = false;
    int lastCode = 0;
    std::string_view response;
};

SVerdict Judge(std::string_view reply, int expected) {
    SVerdict verdict;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(reply.find(CRLF, start), reply.size());
        int code = 0;
        if (Code(reply.substr(start, end - start), code)) {
            verdict.hasCode = true;
            verdict.lastCode = code;
            if (code == expected) {
                verdict.matched = true;
                verdict.response = reply.substr(start);
                return verdict;
            }
        }
        if (end == reply.size()) {
            verdict.response = reply.substr(start);
            return verdict;
        }
        start = end + 2;
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(smtp_dialogue) {
    corvelin::test::CFakeTicks ticks;
    corvelin::test::CMemorySource source(ticks);
    const std::string_view bytes = corvelin::fuzz::ScriptServer(input, source);
    CSMTPConnection connection(source, ticks);
    connection.SetTimeout(1000);

    std::string_view rest = bytes;
    LONG lastCode = 0;
    for (const int expected : STEPS) {
        const bool read = connection.ReadResponse(expected);
        const std::size_t length = ReplyLength(rest);
        if (length == 0) {
            FUZZ_CHECK(!read && connection.GetLastResponse() == rest);
            return;
        }
        const SVerdict verdict = Judge(rest.substr(0, length - 2), expected);
        if (verdict.hasCode) {
            lastCode = verdict.lastCode;
        }
        FUZZ_CHECK(read == verdict.matched);
        FUZZ_CHECK(connection.GetLastResponse() == verdict.response);
        FUZZ_CHECK(connection.GetLastCode() == lastCode);
        rest.remove_prefix(length);
        if (!read) {
            return;
        }
    }
}
