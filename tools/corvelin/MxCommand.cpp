// corvelin mx: the mail exchanger of a domain, through SMTP.GetMX and SMTP.GetMXIP.
#include <cstdio>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

constexpr SOption OPTIONS[] = {{"ip", false, false}};

constexpr std::string_view HELP =
    "usage: corvelin mx DOMAIN [--ip]\n"
    "Prints the mail exchanger of DOMAIN, or of the domain of an address (user@DOMAIN).\n"
    "  --ip    print the exchanger's IPv4 address instead of its name (its name when it has\n"
    "          no address)\n";

// Checks the operand before the SMTP object is created, so a usage mistake costs no lookup.
int Run(const CArguments& arguments) {
    if (arguments.Operands().size() != 1 || arguments.Operands()[0].empty()) {
        throw UsageError("give one DOMAIN");
    }
    const std::string& domain = arguments.Operands()[0];
    CDispatchObject smtp = CDispatchObject::Create("Corvelin.SMTP");
    // Owns the string handed to the call and frees it when Run ends, also when the call throws.
    COwnedVariant argument(domain);
    const std::string exchanger =
        smtp.CallText(arguments.Has("ip") ? "GetMXIP" : "GetMX", {argument.Get()});
    // An empty answer counts as a failure: the throw keeps a blank line off standard output, where
    // a script would take it for a name.
    if (exchanger.empty()) {
        throw CFailure(EXIT_CONNECT, "no mail exchanger found for " + domain);
    }
    std::printf("%s\n", exchanger.c_str());
    return EXIT_OK;
}

}  // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const SSubcommand& MxCommand() {
    static const SSubcommand command{"mx", "print the mail exchanger of a domain", HELP, OPTIONS,
                                     Run};
    return command;
}

}  // namespace corvelin::cli
