/*
 * Runs one server call on a component object and turns its failure into one that says what went
 * wrong. CallSession times the call; when it throws, it gathers the description, the replies still
 * readable on the object and the timing into an SSessionFailure, and throws what
 * JudgeSessionFailure makes of it. With verbose settings it also writes to standard error before
 * and after the call.
 */
#include "tools/corvelin/SessionCall.h"

#include <chrono>
#include <cstdio>

#include "tools/corvelin/Failure.h"
#include "tools/corvelin/IndentedText.h"
#include "tools/corvelin/SessionFailure.h"
#include "tools/corvelin/SessionTrace.h"

namespace corvelin::cli {

namespace {

// Indexed by settings.security, so the order is fixed: 0 is clear text, 1 STARTTLS, 2 TLS.
constexpr const char* SECURITY_NAMES[] = {"clear text", "STARTTLS", "TLS"};

// The reply member's value; "" when it cannot be read.
std::string LastReply(CDispatchObject& object, std::string_view replyMember) {
    // A name that begins with "Get" is called as a method, another is read as a property. A
    // failure here is swallowed so that it cannot take the place of the session's own failure.
    try {
        return replyMember.rfind("Get", 0) == 0 ? object.CallText(replyMember)
                                                : object.GetText(replyMember);
    } catch (const CFailure&) {
        return "";
    }
}

// What the session's trace would show, when it shows nothing: the login's and the server's
// last replies; and the TLS session either way.
void TellAfter(CDispatchObject& object, const SSessionSettings& settings,
               std::string_view replyMember) {
    if (!CSessionTrace::Recorded(object)) {
        const std::string login = settings.login.empty() || !object.Has("LoginResponse")
                                      ? ""
                                      : object.GetText("LoginResponse");
        if (!login.empty()) {
            WriteIndented("the login's last reply:", login);
        }
        if (const std::string reply = LastReply(object, replyMember); !reply.empty()) {
            WriteIndented("the server's last reply:", reply);
        }
    }
    if (settings.security != 0 && object.Has("TLSInfo")) {
        if (const std::string info = object.GetText("TLSInfo"); !info.empty()) {
            WriteIndented("TLS:", info);
        }
    }
}

}  // namespace

void CallSession(CDispatchObject& object, std::string_view member,
                 std::initializer_list<VARIANT*> arguments, const SSessionSettings& settings,
                 const SProtocol& protocol, std::string_view replyMember) {
    if (settings.verbose) {
        // "user" stands for the protocol's own login, so the line shows the name from the protocol
        // instead.
        const std::string login =
            settings.login == "user" ? std::string(protocol.ownLogin) : settings.login;
        // protocol.name is printed with an explicit length, as a string_view need not end in a
        // null character.
        std::fprintf(stderr, "connecting to %s (%.*s, %s%s%s)\n", settings.Where().c_str(),
                     static_cast<int>(protocol.name.size()), protocol.name.data(),
                     SECURITY_NAMES[settings.security], login.empty() ? "" : ", login ",
                     login.c_str());
    }
    // A steady clock, so that setting the system time during the call cannot fake or hide a
    // time-out.
    const auto start = std::chrono::steady_clock::now();
    try {
        object.Call(member, arguments);
    } catch (const CFailure& failure) {
        SSessionFailure judged;
        judged.protocol = std::string(protocol.name);
        judged.where = settings.Where();
        judged.description = failure.what();
        judged.lastReply = LastReply(object, replyMember);
        if (object.Has("LoginResponse")) {
            judged.loginReply = LastReply(object, "LoginResponse");
        }
        judged.loginAsked = !settings.login.empty();
        judged.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        judged.timeout = std::chrono::milliseconds(settings.timeout);
        // A reply proves that the host was found, so the lookup is made only when there is none.
        judged.hostResolves = !judged.lastReply.empty() || HostResolves(settings.host);
        // Has to come before the throw, while the object can still be asked.
        if (settings.verbose) {
            TellAfter(object, settings, replyMember);
        }
        throw JudgeSessionFailure(judged);
    }
    if (settings.verbose) {
        TellAfter(object, settings, replyMember);
    }
}

}  // namespace corvelin::cli
