#include "tools/corvelin/Accounts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

constexpr const char* CONFIG_VARIABLE = "CORVELIN_CONFIG";

std::string Trim(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) {
        return "";
    }
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::string DefaultPath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != 0) {
        return std::string(config) + "/corvelin/accounts";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/corvelin/accounts";
}

bool HoldsSecret(const std::map<std::string, std::map<std::string, std::string>>& sections) {
    for (const auto& [name, values] : sections) {
        for (const auto& [key, value] : values) {
            const std::size_t dot = key.rfind('.');
            const std::string bare = dot == std::string::npos ? key : key.substr(dot + 1);
            if (bare == "password" || bare == "token") {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string CAccount::Value(const std::string& key) const {
    if (const auto found = m_values.find(m_prefix + "." + key); found != m_values.end()) {
        return found->second;
    }
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}

bool CAccount::Has(const std::string& key) const {
    return m_values.count(m_prefix + "." + key) != 0 || m_values.count(key) != 0;
}

std::map<std::string, std::map<std::string, std::string>> ParseAccounts(const std::string& text,
                                                                        const std::string& path) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* section = nullptr;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            section = &sections[Trim(line.substr(1, line.size() - 2))];
        } else if (equals != std::string::npos && equals > 0 && section != nullptr) {
            (*section)[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
        } else {
            throw UsageError(path + ", line " + std::to_string(number) +
                             ": expected [ACCOUNT] or KEY = VALUE within an account");
        }
    }
    return sections;
}

CAccount LoadAccount(const std::string& configPath, const std::string& name,
                     const std::string& command) {
    const char* variable = std::getenv(CONFIG_VARIABLE);
    const bool named = !configPath.empty() || (variable != nullptr && *variable != 0);
    const std::string path = !configPath.empty() ? configPath : named ? variable : DefaultPath();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        if (named || !name.empty()) {
            throw UsageError("cannot read the accounts file " + path);
        }
        return CAccount();
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        throw UsageError("cannot read the accounts file " + path);
    }
    auto sections = ParseAccounts(text.str(), path);
    if (HoldsSecret(sections) && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw UsageError(path + " holds a password or token and others may read it: chmod 600 " +
                         path + ", or name the secret with passwordenv, passwordcmd or tokenenv");
    }
    const std::string wanted = name.empty() ? "default" : name;
    const auto found = sections.find(wanted);
    if (found == sections.end()) {
        if (!name.empty()) {
            throw UsageError("there is no account [" + name + "] in " + path);
        }
        return CAccount();
    }
    return CAccount(wanted, command, std::move(found->second));
}

}  // namespace corvelin::cli
