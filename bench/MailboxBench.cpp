/*
 * Turns the command line into the arguments of a mailbox run, lends the module an object map
 * holding the Message class, and prints the outcome. RunMailboxBench parses first and reports
 * last; only its object run, not the client run, constructs CMessageClass.
 */
#include "bench/MailboxBench.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "component/Module.h"
#include "component/Resource.h"
#include "objects/message/Message.h"

namespace corvelin::bench {

namespace {

SObjectMapEntry s_messageMap[] = {ObjectEntry<CMessage>(IDR_MESSAGE), {}};

}  // namespace

CMessageClass::CMessageClass() {
    Module().Init(s_messageMap, nullptr);
}

// RunObject declares its instance before creating the mailbox object, so this runs after that
// object's Release.
CMessageClass::~CMessageClass() {
    Module().Term();
    Module().Init(nullptr, nullptr);
}

bool ParseArguments(int argc, char** argv, const char* program, const char* idName, bool& client,
                    SMailboxArguments& arguments) {
    client = argc > 1 && std::string(argv[1]) == "--client";
    const int first = client ? 2 : 1;
    // For "--client h 110 u p 7", argc is 7 and first is 2, so given is 5 and the ID is 7.
    const int given = argc - first;
    if (given != 4 && given != 5) {
        std::fprintf(stderr, "usage: %s [--client] HOST PORT USER PASSWORD [%s]\n", program,
                     idName);
        return false;
    }
    arguments.host = argv[first];
    arguments.port = std::atoi(argv[first + 1]);
    arguments.user = argv[first + 2];
    arguments.password = argv[first + 3];
    arguments.only = given == 5 ? std::atoi(argv[first + 4]) : 0;
    return true;
}

int Report(const char* program, bool ok, const STimes& times) {
    // A failed run may have returned before its end time was taken, so no figure is printed.
    if (!ok) {
        std::fprintf(stderr, "%s: a step failed\n", program);
        return 1;
    }
    std::printf(
        "elapsed_ns=%lld\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(times.end - times.start).count()));
    return 0;
}

}  // namespace corvelin::bench
