// The component's table of creatable classes.
#pragma once

#include "component/ObjectMap.h"

namespace corvelin {

// Message, SMTP, POP3 (as far as they are built), ended by an empty entry.
SObjectMapEntry* ComponentObjectMap();

}  // namespace corvelin
