// The resources libcorvelin.so carries: type library, registration scripts, name and version.
#pragma once

#include "component/Resource.h"

namespace corvelin {

// The module's resource table, ended by an entry with a null type.
const SResource* ComponentResources();

}  // namespace corvelin
