// corvelin: the component's objects from the shell, driven by ProgID and member name through
// IDispatch, as any script drives them.
//
//   corvelin COMMAND [OPTION]... [OPERAND]...     corvelin COMMAND --help for each command
//
// Exit status by class (Failure.h): 0 done, 1 anything else, 2 usage, 3 connect or resolve
// failure, 4 TLS failure, 5 login refused, 6 recipient or message refused, 7 time-out. Failures
// go to standard error as "corvelin COMMAND: <what happened in words>: <the component's text>".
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

// One line per subcommand, in the order `corvelin --help` lists them; a protocol's command goes
// after the protocols before it and shares SessionOptions.h with them.
const SSubcommand* const SUBCOMMANDS[] = {
    &SendCommand(), &Pop3Command(),    &ImapCommand(),     &MxCommand(),
    &ShowCommand(), &MembersCommand(), &RegisterCommand(), &UnregisterCommand(),
};

void PrintOverview(std::FILE* out) {
    std::fputs("usage: corvelin COMMAND [OPTION]... (corvelin COMMAND --help for each)\n", out);
    std::fputs("Drives Corvelin's objects by name, as a script would.\ncommands:\n", out);
    for (const SSubcommand* command : SUBCOMMANDS) {
        std::fprintf(out, "  %-11s %.*s\n", std::string(command->name).c_str(),
                     static_cast<int>(command->summary.size()), command->summary.data());
    }
    std::fputs(
        "  --version   the program's version\n"
        "exit status: 0 done, 1 other failure, 2 usage, 3 connect or resolve failure,\n"
        "4 TLS failure, 5 login refused, 6 recipient or message refused, 7 time-out\n",
        out);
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
    if (first == "--help" || first == "-h" || first == "help") {
        PrintOverview(stdout);
        return EXIT_OK;
    }
    if (first == "--version") {
        std::printf("corvelin %s\n", CORVELIN_VERSION);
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
