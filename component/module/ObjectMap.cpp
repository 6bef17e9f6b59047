#include "component/module/ObjectMap.h"

#include "component/Resource.h"
// Each class adds its header here and its line below, in the order Message, SMTP, POP3.

namespace corvelin {

SObjectMapEntry* ComponentObjectMap() {
    static SObjectMapEntry map[] = {
        SObjectMapEntry{},
    };
    return map;
}

}  // namespace corvelin
