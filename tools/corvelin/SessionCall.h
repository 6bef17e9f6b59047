// One call that talks to a server (SMTP.Send, POP3.Connect), timed, and its failure judged by
// class (SessionFailure.h); with --verbose, what the session did on standard error.
#pragma once

#include <string_view>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/SessionOptions.h"

namespace corvelin::cli {

// Calls member on object. replyMember names what holds the server's last reply
// ("LastCommandResponse", or "GetLastCommandResponse" for a method). Throws the judged failure.
// With settings.verbose it tells where it connects before the call, and after it the session's
// trace when the object has a Trace member, else the server's last reply, and TLSInfo after a
// secure connection.
void CallSession(CDispatchObject& object, std::string_view member,
                 std::initializer_list<VARIANT*> arguments, const SSessionSettings& settings,
                 const SProtocol& protocol, std::string_view replyMember);

}  // namespace corvelin::cli
