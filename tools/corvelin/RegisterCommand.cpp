// corvelin register and unregister: the component's registration for the current user.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/ServerRegistration.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

namespace fs = std::filesystem;
using corvelin::tools::SRegistrationResult;

// Names the registry file and the default library; the default is worked out in DefaultLibrary.
constexpr std::string_view REGISTER_HELP =
    "usage: corvelin register [LIBRARY]\n"
    "Registers the component for the current user, in the registry file that CORVELIN_REGISTRY\n"
    "names, else $XDG_DATA_HOME/corvelin/registry. LIBRARY is libcorvelin.so; by default the\n"
    "one installed beside this program.\n";

constexpr std::string_view UNREGISTER_HELP =
    "usage: corvelin unregister [LIBRARY]\n"
    "Removes what `corvelin register` wrote for LIBRARY (by default the libcorvelin.so\n"
    "installed beside this program) from the current user's registry.\n";

// libcorvelin.so in the installed library folder beside the program's own folder, else in the
// lib/ folder beside it (the build tree's layout).
std::string DefaultLibrary() {
    std::error_code error;
    // The link names the running executable itself, whatever the current folder or the name it was
    // started under.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw MailFailure("cannot find the component: give LIBRARY");
    }
    const fs::path folder = program.parent_path();
    const fs::path installed = folder / CORVELIN_BIN_TO_LIB / "libcorvelin.so";
    const fs::path beside = folder / ".." / "lib" / "libcorvelin.so";
    // Only the installed path is tested, and an error in the test counts as absent. The other path
    // is returned even when nothing is there; RunRegistration then reports on it. For a program
    // /opt/b/bin/corvelin it is /opt/b/bin/../lib/libcorvelin.so, shortened to
    // /opt/b/lib/libcorvelin.so.
    const fs::path found = fs::exists(installed, error) ? installed : beside;
    return found.lexically_normal().string();
}

// Does the work of both subcommands; unregister chooses the direction and the word printed at the
// end.
int Run(const CArguments& arguments, bool unregister) {
    if (arguments.Operands().size() > 1) {
        throw UsageError("give at most one LIBRARY");
    }
    // DefaultLibrary runs only without an operand, so naming a LIBRARY also works where the
    // program's own path cannot be read.
    const std::string library = arguments.Operands().empty()
                                    ? DefaultLibrary()
                                    : corvelin::tools::AbsolutePath(arguments.Operands()[0]);
    const SRegistrationResult result = corvelin::tools::RunRegistration(library, unregister);
    // Each outcome but Done throws a mail failure, so the success line below is reached only after
    // the entry point has succeeded.
    switch (result.outcome) {
        case SRegistrationResult::EOutcome::CannotLoad:
            throw MailFailure("cannot load " + library + ": " + result.loadError);
        case SRegistrationResult::EOutcome::NoEntryPoint:
            throw MailFailure(library + " is no component: it has no " + result.entryPoint);
        case SRegistrationResult::EOutcome::EntryPointFailed: {
            char code[16];
            // The cast shows a negative result as its eight hex digits: -2147467259 prints as
            // 0x80004005. With "0x" and the closing zero that takes 11 of the 16 bytes.
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result.result));
            throw MailFailure(result.entryPoint + " of " + library + " failed: " + code);
        }
        case SRegistrationResult::EOutcome::Done:
            break;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", library.c_str());
    return EXIT_OK;
}

// The command table takes a function of the arguments alone, so this one and RunUnregister each
// fix the flag for Run.
int RunRegister(const CArguments& arguments) {
    return Run(arguments, false);
}

int RunUnregister(const CArguments& arguments) {
    return Run(arguments, true);
}

}  // namespace

const SSubcommand& RegisterCommand() {
    // The empty braces stand for the options: this subcommand has none, and LIBRARY is an operand.
    static const SSubcommand command{
        "register", "register the component for the current user", REGISTER_HELP, {}, RunRegister};
    return command;
}

const SSubcommand& UnregisterCommand() {
    // Differs from the register entry only in its texts and in the function it runs.
    static const SSubcommand command{
        "unregister", "remove the component's registration", UNREGISTER_HELP, {}, RunUnregister};
    return command;
}

}  // namespace corvelin::cli
