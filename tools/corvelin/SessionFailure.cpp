/*
 * Judges why a mail session failed from the component's description, the server's replies and the
 * time taken, and gives the failure an exit status and plain words. JudgeSessionFailure first
 * picks the reply that tells most, then Classify runs through its tests in a fixed order, the
 * first match deciding, with connection failures passed on to ClassifyConnect. JudgeSilentFailure
 * is a separate, smaller judgement for descriptions that end without a reason. The functions keep
 * no state between calls, but they depend on the exact wording of the component's messages.
 */
#include "tools/corvelin/SessionFailure.h"

#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <string_view>

namespace corvelin::cli {

namespace {

// The number after "GetLastError returns: " in a description, or 0.
int SocketErrorNumber(std::string_view text) {
    constexpr std::string_view MARK = "GetLastError returns: ";
    // The last mark counts when the text holds several.
    const std::size_t at = text.rfind(MARK);
    int number = 0;
    if (at != std::string_view::npos) {
        const char* start = text.data() + at + MARK.size();
        // from_chars leaves number at 0 when no digits follow, which callers read as no socket
        // error.
        std::from_chars(start, text.data() + text.size(), number);
    }
    return number;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A reply that refuses: SMTP 4xx and 5xx (RFC 5321 section 4.2.1), POP3 "-ERR" (RFC 1939),
// an IMAP tagged NO or BAD or an untagged BYE (RFC 9051 section 7.1).
bool Negative(std::string_view reply) {
    // The first character is enough for SMTP and POP3: "550 no such user" and "-ERR locked"
    // refuse, "250 ok" does not.
    if (!reply.empty() && (reply.front() == '4' || reply.front() == '5' || reply.front() == '-')) {
        return true;
    }
    // The component may quote the response after its own words ("AUTHENTICATE PLAIN was
    // refused: A0001 NO ...", "AUTH PLAIN was refused: -ERR ...").
    for (const std::string_view status : {" NO", " BAD", "* BYE", " -ERR"}) {
        // Goes on after a match that is only the start of a longer word: in "A1 NOOP" the " NO" is
        // followed by "O" and does not count, while in "A1 NO denied" a blank follows and it does.
        for (std::size_t at = reply.find(status); at != std::string_view::npos;
             at = reply.find(status, at + 1)) {
            const std::size_t end = at + status.size();
            if (end == reply.size() || reply[end] == ' ') {
                return true;
            }
        }
    }
    return false;
}

// An IMAP greeting or untagged status ("* BYE ..."), which comes before any login.
bool Untagged(std::string_view reply) {
    return reply.rfind("* ", 0) == 0;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Rounds to tenths and drops a zero tenth: 1250 ms gives 13 tenths and "1.3 s", 60000 ms gives "60
// s".
std::string Seconds(std::chrono::milliseconds time) {
    const auto tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10)) + " s";
}

// The class in words and its exit status.
struct SVerdict {
    // The default for whatever no test in Classify can place; empty words leave the description to
    // speak for itself.
    int status = EXIT_MAIL;
    std::string words;
};

bool IsTlsFailure(const SSessionFailure& failure) {
    for (const char* mark : {"TLS handshake", "does not offer STARTTLS", "does not offer STLS",
                             "refused STARTTLS", "refused STLS"}) {
        if (Contains(failure.description, mark)) {
            return true;
        }
    }
    return false;
}

SVerdict FromSocketError(const SSessionFailure& failure, int number) {
    // Names the configured time-out and not the time measured, as the socket layer itself reported
    // that it ran out.
    if (number == 10060) {
        return {EXIT_TIME_OUT, "time-out after " + Seconds(failure.timeout)};
    }
    std::string words = SocketErrorInWords(number);
    if (words.empty()) {
        words = "socket error " + std::to_string(number);
    }
    // The same number means a connection failure while connecting and a mail failure later on,
    // when the server had already been reached.
    const bool connecting = Contains(failure.description, "Could not connect");
    return {connecting ? EXIT_CONNECT : EXIT_MAIL, words + " (" + failure.where + ")"};
}

// The reply that tells why: the one the description quotes ("SendMessage failed.\n<reply>",
// "Connect failed! <reply>"), else the login's, else the last one unless it only answered the
// QUIT that followed the failure (RFC 5321 section 4.2.2: 221).
std::string TellingReply(const SSessionFailure& failure) {
    for (const std::string_view mark : {"SendMessage failed.\n", "Connect failed! "}) {
        const std::size_t at = failure.description.find(mark);
        // There must be text after the mark, which also keeps the index in range; text that opens
        // with "(" is not taken for a reply.
        if (at != std::string::npos && at + mark.size() < failure.description.size() &&
            failure.description[at + mark.size()] != '(') {
            return Trimmed(failure.description.substr(at + mark.size()));
        }
    }
    if (!failure.loginReply.empty()) {
        return Trimmed(failure.loginReply);
    }
    const std::string last = Trimmed(failure.lastReply);
    // An empty result means that no reply explains the failure.
    return last.compare(0, 3, "221") == 0 ? std::string() : last;
}

SVerdict ClassifyConnect(const SSessionFailure& failure, const std::string& reply) {
    // Either reply shows that the server answered. lastReply is tested too, because TellingReply
    // gives "" when the last reply was a 221.
    if (!failure.lastReply.empty() || !reply.empty()) {
        if (failure.loginAsked && (Contains(failure.description, "does not offer AUTH") ||
                                   Contains(failure.description, "offers no login mechanism") ||
                                   Contains(failure.description, "offers no login method"))) {
            return {EXIT_LOGIN, "the server offers no such login"};
        }
        // A reply with "220" or an untagged one is taken for a greeting, so the session ended
        // before the login and the login is not blamed. "A1 NO denied" gives "login refused"; a
        // reply that refuses nothing gives the vaguer words.
        if (failure.loginAsked && !Contains(reply, "220") && !Untagged(reply)) {
            return {EXIT_LOGIN, Negative(reply) ? "login refused"
                                                : "login failed (a wrong password, or a login "
                                                  "the server does not offer)"};
        }
        if (Contains(failure.description, "HELO/EHLO")) {
            return {EXIT_MAIL,
                    "the server refused HELO/EHLO (as servers that require TLS first "
                    "do: --starttls)"};
        }
        return {EXIT_CONNECT, "the server refused the session"};
    }
    // From here on the server said nothing, so what is left is whether its name could be resolved.
    if (!failure.hostResolves) {
        return {EXIT_CONNECT, "host not found (" + failure.where + ")"};
    }
    return {EXIT_CONNECT, "no reply from " + failure.where + " (refused or closed)"};
}

// The order of the tests is part of the result, as one failure can fit several: the more specific
// causes come first and the general connection and sending failures last.
SVerdict Classify(const SSessionFailure& failure, const std::string& reply) {
    // Ahead of the plain TLS test, which would otherwise report a handshake that ran out of time
    // as a TLS failure.
    if (IsTlsFailure(failure) && Contains(failure.description, "timed out")) {
        return {EXIT_TIME_OUT, "time-out after " + Seconds(failure.timeout)};
    }
    if (IsTlsFailure(failure)) {
        return {EXIT_TLS, "TLS failed"};
    }
    // RFC 3207 section 4: 530 until STARTTLS, when the server requires it.
    if (reply.compare(0, 3, "530") == 0 && Contains(reply, "STARTTLS")) {
        return {EXIT_TLS, "the server requires TLS first (--starttls)"};
    }
    if (const int number = SocketErrorNumber(failure.description); number != 0) {
        // While connecting, this number is told as an unknown host; elsewhere FromSocketError
        // words it.
        if (number == 10022 && Contains(failure.description, "Could not connect")) {
            return {EXIT_CONNECT, "host not found (" + failure.where + ")"};
        }
        return FromSocketError(failure, number);
    }
    // The component waits out its time-out and then reports what it expected; silence is
    // told by the clock and a reply that refused nothing.
    if (failure.timeout.count() > 0 && failure.elapsed >= failure.timeout && !Negative(reply)) {
        return {EXIT_TIME_OUT, "time-out after " + Seconds(failure.timeout)};
    }
    if (Contains(failure.description, "Connect / Login failed") ||
        Contains(failure.description, "Connect failed!")) {
        return ClassifyConnect(failure, reply);
    }
    // Without a refusing reply the failure is not put down to the recipient or the message.
    if (Contains(failure.description, "SendMessage failed") && Negative(reply)) {
        return {EXIT_REFUSED, "recipient or message refused"};
    }
    return {EXIT_MAIL, ""};  // the component's own text says it best
}

}  // namespace

std::string SocketErrorInWords(int number) {
    switch (number) {
        case 10013:
            return "permission denied";
        case 10022:
            return "invalid argument or unknown host";
        case 10049:
            return "address not available";
        case 10050:
            return "network down";
        case 10051:
            return "network unreachable";
        case 10053:
            return "connection aborted";
        case 10054:
            return "connection reset by the server";
        case 10057:
            return "not connected";
        case 10060:
            return "time-out";
        case 10061:
            return "connection refused";
        case 10064:
            return "host down";
        case 10065:
            return "no route to host";
        // An unknown number gives "", and FromSocketError then shows the number itself.
        default:
            return "";
    }
}

bool HostResolves(const std::string& host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Starts as null so that a failed lookup leaves nothing to free.
    addrinfo* found = nullptr;
    const bool resolves = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0;
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    return resolves;
}

CFailure JudgeSilentFailure(const CFailure& failure, std::chrono::milliseconds elapsed,
                            std::chrono::milliseconds timeout) {
    const std::string text = Trimmed(failure.what());
    constexpr std::string_view MARK = "failed!";
    // Only a description that ends in "failed!" gives no reason of its own; another is returned as
    // it came. The size is tested first because the subtraction below is unsigned and would wrap
    // for a shorter text.
    if (text.size() < MARK.size() ||
        text.compare(text.size() - MARK.size(), MARK.size(), MARK) != 0) {
        return failure;
    }
    // A time-out of 0 cannot have run out, so such a failure is told as an ended connection.
    if (timeout.count() > 0 && elapsed >= timeout) {
        return CFailure(EXIT_TIME_OUT, "time-out after " + Seconds(timeout) + ": " + text);
    }
    return CFailure(failure.ExitStatus(), "no response (the connection ended): " + text);
}

CFailure JudgeSessionFailure(const SSessionFailure& failure) {
    const std::string reply = TellingReply(failure);
    const SVerdict verdict = Classify(failure, reply);
    std::string text =
        (verdict.words.empty() ? "" : verdict.words + ": ") + Trimmed(failure.description);
    // The reply is added only when the description does not quote it already, so it is not shown
    // twice.
    if (!reply.empty() && !Contains(failure.description, reply)) {
        text += "\nthe server's reply: " + reply;
    }
    return CFailure(verdict.status, text);
}

}  // namespace corvelin::cli
