// One e-mail address of the message model: a friendly name and the address itself.
#pragma once

#include <string>

class CMailAddress {
public:
    CMailAddress() = default;
    CMailAddress(std::string name, std::string address)
        : m_name(std::move(name)), m_address(std::move(address)) {}

    // "name <address>" when the name is not empty, else the bare address.
    std::string Format() const;

    // Friendly name, possibly empty; it may carry its own double quotes.
    std::string m_name;
    // The address without angle brackets.
    std::string m_address;
};
