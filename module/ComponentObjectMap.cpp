#include "module/ComponentObjectMap.h"

#include "component/Resource.h"
// Each class adds its header here and its line below, in the order Message, SMTP, POP3.
#include "objects/imap/IMAP.h"
#include "objects/message/Message.h"
#include "objects/pop3/POP3.h"
#include "objects/smtp/SMTP.h"

namespace corvelin {

SObjectMapEntry* ComponentObjectMap() {
    static SObjectMapEntry map[] = {
        ObjectEntry<CMessage>(IDR_MESSAGE),
        ObjectEntry<CSMTP>(IDR_SMTP),
        ObjectEntry<CPOP3>(IDR_POP3),
        ObjectEntry<CIMAP>(IDR_IMAP),
        SObjectMapEntry{},
    };
    return map;
}

}  // namespace corvelin
