// Random (version 4) UUIDs, for MIME boundaries and object identities.
#pragma once

#include <string>

#include "platform/Types.h"

namespace corvelin {

// A new random UUID in the 36-character lower-case 8-4-4-4-12 form (RFC 4122 section 3), for
// example "3f2c0a9e-8d41-4b6e-9a07-51c2e8d9f310".
std::string NewUuidText();

// A new random UUID as a GUID; its text form (Data1, Data2 and Data3 as numbers, then the eight
// bytes of Data4) reads the same as NewUuidText's.
GUID NewGuid();

}  // namespace corvelin
