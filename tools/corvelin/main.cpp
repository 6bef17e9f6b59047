// corvelin: the component's objects from the shell, driven by ProgID and member name through
// IDispatch, as any script drives them.
//
//   corvelin COMMAND [OPTION]... [OPERAND]...     corvelin COMMAND --help for each command
//
// Exit status: 0 on success, 1 on a mail failure (the component, a server or a file failed),
// 2 on bad usage. Failures go to standard error as "corvelin COMMAND: <text>", the text being
// the component's own error description where it gives one.
#include <cstdio>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/Subcommand.h"

namespace {

using namespace corvelin::cli;

// ISO 8859-1 maps every byte to the character of the same number and back, so every text
// (arguments, files, what servers send) passes through the objects byte for byte.
constexpr UINT BYTE_TRANSPARENT_CODE_PAGE = 28591;

const SSubcommand* const SUBCOMMANDS[] = {&SendCommand(), &Pop3Command(),     &MxCommand(),
                                          &ShowCommand(), &RegisterCommand(), &UnregisterCommand(),
                                          &ImapCommand()};

void PrintOverview(std::FILE* out) {
    std::fputs("usage: corvelin COMMAND [OPTION]... (corvelin COMMAND --help for each)\n", out);
    std::fputs("Drives Corvelin's Message, SMTP and POP3 objects.\ncommands:\n", out);
    for (const SSubcommand* command : SUBCOMMANDS) {
        std::fprintf(out, "  %-11s %.*s\n", std::string(command->name).c_str(),
                     static_cast<int>(command->summary.size()), command->summary.data());
    }
}

int RunCommand(const SSubcommand& command, const std::vector<std::string>& words) {
    try {
        const CArguments arguments(words, command.options);
        if (arguments.HelpWanted()) {
            std::fwrite(command.help.data(), 1, command.help.size(), stdout);
            return EXIT_OK;
        }
        return command.run(arguments);
    } catch (const CFailure& failure) {
        std::fflush(stdout);
        const std::string name(command.name);
        std::fprintf(stderr, "corvelin %s: %s\n", name.c_str(), failure.what());
        if (failure.ExitStatus() == EXIT_USAGE) {
            std::fprintf(stderr, "Try \"corvelin %s --help\".\n", name.c_str());
        }
        return failure.ExitStatus();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "help") {
        PrintOverview(stdout);
        return EXIT_OK;
    }
    for (const SSubcommand* command : SUBCOMMANDS) {
        if (command->name == first) {
            corvelin::SetThreadCodePage(BYTE_TRANSPARENT_CODE_PAGE);
            const int status =
                RunCommand(*command, std::vector<std::string>(argv + 2, argv + argc));
            CoFreeUnusedLibraries();
            return status;
        }
    }
    if (!first.empty()) {
        std::fprintf(stderr, "corvelin: unknown command \"%s\"\n", first.c_str());
    }
    PrintOverview(stderr);
    return EXIT_USAGE;
}
