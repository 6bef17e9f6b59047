// "HOST[:PORT]" as the --server option gives it.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin::cli {

struct SServerAddress {
    std::string host;
    LONG port = 0;
};

// HOST, HOST:PORT, or [ADDRESS]:PORT and [ADDRESS] for an IPv6 literal; defaultPort when no
// port is given. Throws a usage error for an empty host or a port outside 1..65535.
SServerAddress ParseServerAddress(std::string_view text, LONG defaultPort);

}  // namespace corvelin::cli
