// One subcommand of the corvelin program: its name, its help and the function that runs it.
#pragma once

#include <span>
#include <string_view>

#include "tools/corvelin/Arguments.h"

namespace corvelin::cli {

struct SSubcommand {
    std::string_view name;
    std::string_view summary;  // one line of `corvelin --help`
    std::string_view help;     // `corvelin <name> --help`, from its "usage:" line on
    std::span<const SOption> options;
    // Runs with the parsed arguments and returns the exit status; throws CFailure to end early.
    int (*run)(const CArguments& arguments);
};

// The subcommands, one file each.
const SSubcommand& SendCommand();
const SSubcommand& Pop3Command();
const SSubcommand& ImapCommand();
const SSubcommand& MxCommand();
const SSubcommand& ShowCommand();
const SSubcommand& MembersCommand();
const SSubcommand& RegisterCommand();
const SSubcommand& UnregisterCommand();

}  // namespace corvelin::cli
