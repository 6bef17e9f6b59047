// One call that talks to a server (SMTP.Send, POP3.Connect, IMAP.Connect), timed, and its
// failure judged by class (SessionFailure.h); with --verbose, how the session went on standard
// error.
#pragma once

#include <string_view>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/SessionOptions.h"

namespace corvelin::cli {

// Calls member on object. replyMember names what holds the server's last reply
// ("LastCommandResponse", or "GetLastCommandResponse" for a method). Throws the judged failure.
// With settings.verbose it tells where it connects before the call, and after it the login's
// and the server's last reply unless the object's trace holds the session (CSessionTrace
// writes that when the operation ends), and TLSInfo after a secure connection.
void CallSession(CDispatchObject& object, std::string_view member,
                 std::initializer_list<VARIANT*> arguments, const SSessionSettings& settings,
                 const SProtocol& protocol, std::string_view replyMember);

}  // namespace corvelin::cli
