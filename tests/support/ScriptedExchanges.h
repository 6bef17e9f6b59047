// A dialogue written as a table of exchanges for the scripted server: each is the line the
// client must send (none when empty), then the server's answer (none when empty).
#pragma once

#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"

namespace corvelin::test {

struct SExchange {
    std::string client;
    std::string server;
};

// Scripts the exchanges into the server in order; gives the lines the client must send in them,
// for the transcript a test compares with what the server read.
inline std::string ScriptExchanges(CScriptedServer& server,
                                   const std::vector<SExchange>& exchanges) {
    std::string lines;
    for (const SExchange& step : exchanges) {
        if (!step.client.empty()) {
            server.Expect(step.client);
            lines += step.client;
        }
        if (!step.server.empty()) {
            server.Send(step.server);
        }
    }
    return lines;
}

}  // namespace corvelin::test
