// The resources a server module carries, and the resource ids the component uses.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/Types.h"

namespace corvelin {

// Resource types, as named to DllGetResource.
inline constexpr const char* RT_TYPELIB = "TYPELIB";
inline constexpr const char* RT_REGISTRY = "REGISTRY";
inline constexpr const char* RT_STRING = "STRING";
inline constexpr const char* RT_VERSION = "VERSION";

// Resource ids of the component module.
constexpr UINT IDR_TYPELIB = 1;
constexpr UINT IDS_PROJNAME = 100;
constexpr UINT IDR_MESSAGE = 102;
constexpr UINT IDR_SMTP = 103;
constexpr UINT IDR_POP3 = 104;
constexpr UINT IDR_IMAP = 105;
constexpr UINT IDR_VERSION = 1;

// One entry of a module's resource table; the table ends with an entry whose type is null.
struct SResource {
    const char* type = nullptr;
    UINT id = 0;
    std::string_view data;
};

}  // namespace corvelin
