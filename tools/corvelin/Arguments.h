// The options and operands of one subcommand, parsed against the subcommand's table.
//
// Options are long: "--name value" or "--name=value" for an option that takes a value, "--name"
// alone for a switch; an option with a short name also answers "-x" (its value in the next
// word). "--" ends the options; everything after it, and every other word (a lone "-" included),
// is an operand. "--help" (and "-h") is known to every subcommand. Everything the parser rejects
// is a usage error (CFailure with EXIT_USAGE).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace corvelin::cli {

struct SOption {
    std::string_view name;  // without the leading "--"
    bool takesValue = true;
    bool repeatable = false;
    char shortName = 0;  // "-x" as well, when set
};

class CArguments {
public:
    // Throws a usage error for an unknown option, a missing value, a value given to a switch or
    // an option given twice that may be given once.
    CArguments(std::span<const std::string> words, std::span<const SOption> options);

    bool Has(std::string_view name) const;
    // The option's value; fallback when it was not given.
    std::string Value(std::string_view name, std::string_view fallback = {}) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> Values(std::string_view name) const;
    // The option's value as a whole decimal number in [low, high]; fallback when not given.
    // Throws a usage error naming the range for anything else.
    LONG Number(std::string_view name, LONG low, LONG high, LONG fallback) const;
    // Fails with a usage error naming the option when it was not given.
    std::string Required(std::string_view name) const;

    const std::vector<std::string>& Operands() const { return m_operands; }
    bool HelpWanted() const { return Has("help"); }

private:
    const SOption* Find(std::string_view name, std::span<const SOption> options) const;
    void Add(const SOption& option, std::string value);

    std::map<std::string, std::vector<std::string>, std::less<>> m_values;
    std::vector<std::string> m_operands;
};

}  // namespace corvelin::cli
