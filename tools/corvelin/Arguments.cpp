#include "tools/corvelin/Arguments.h"

#include <charconv>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

constexpr SOption HELP{"help", false, false, 'h'};

// The option a word "-x" names, or null.
const SOption* FindShort(char name, std::span<const SOption> options) {
    if (name == HELP.shortName) {
        return &HELP;
    }
    for (const SOption& option : options) {
        if (option.shortName != 0 && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

CArguments::CArguments(std::span<const std::string> words, std::span<const SOption> options) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!optionsEnded && word.size() == 2 && word[0] == '-' && word[1] != '-') {
            const SOption* option = FindShort(word[1], options);
            if (option == nullptr) {
                throw UsageError("unknown option " + word);
            }
            if (option->takesValue && i + 1 >= words.size()) {
                throw UsageError(word + " needs a value");
            }
            Add(*option, option->takesValue ? words[++i] : std::string());
            continue;
        }
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            m_operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
        const SOption* option = Find(name, options);
        if (option == nullptr) {
            throw UsageError("unknown option --" + name);
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError("--" + name + " takes no value");
            }
            Add(*option, std::string());
        } else if (equals != std::string::npos) {
            Add(*option, word.substr(equals + 1));
        } else if (i + 1 < words.size()) {
            Add(*option, words[++i]);
        } else {
            throw UsageError("--" + name + " needs a value");
        }
    }
}

// The built-in help switch is tried first, so an entry of the same name in options is never
// reached. The returned pointer refers to HELP or into options.
const SOption* CArguments::Find(std::string_view name, std::span<const SOption> options) const {
    if (name == HELP.name) {
        return &HELP;
    }
    for (const SOption& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

void CArguments::Add(const SOption& option, std::string value) {
    std::vector<std::string>& values = m_values[std::string(option.name)];
    if (!values.empty() && !option.repeatable) {
        throw UsageError("--" + std::string(option.name) + " may be given only once");
    }
    values.push_back(std::move(value));
}

bool CArguments::Has(std::string_view name) const {
    return m_values.find(name) != m_values.end();
}

std::string CArguments::Value(std::string_view name, std::string_view fallback) const {
    const auto found = m_values.find(name);
    // For a repeated option this is the value given last.
    return found == m_values.end() ? std::string(fallback) : found->second.back();
}

std::vector<std::string> CArguments::Values(std::string_view name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}

LONG CArguments::Number(std::string_view name, LONG low, LONG high, LONG fallback) const {
    if (!Has(name)) {
        return fallback;
    }
    const std::string text = Value(name);
    LONG number = 0;
    // from_chars accepts no leading space or "+", and reports overflow as an error. For "12x" it
    // stops at "x", so the end check rejects it. The fallback above is returned without a range
    // check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < low ||
        number > high) {
        throw UsageError("--" + std::string(name) + " takes a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high) + ", not \"" + text +
                         "\"");
    }
    return number;
}

std::string CArguments::Required(std::string_view name) const {
    if (!Has(name)) {
        throw UsageError("--" + std::string(name) + " is required");
    }
    return Value(name);
}

}  // namespace corvelin::cli
