// The module's object map holding the Message class for the lifetime of the object, as
// libcorvelin.so's does: the class factory that an object returning Messages (POP3, IMAP) falls
// back on when the class is not registered. Header-only: the test program links the Message
// object (corvelin_message_object), which the support library does not.
#pragma once

#include "component/Module.h"
#include "component/Resource.h"
#include "objects/message/Message.h"

namespace corvelin::test {

class CModuleWithMessage {
public:
    // create makes the Message: this module's own unless a test stands another in its place.
    explicit CModuleWithMessage(CreateInstanceFunction create = &CMessage::CreateInstance) {
        m_map[0].createInstance = create;
        Module().Init(m_map, nullptr);
    }
    ~CModuleWithMessage() {
        Module().Term();
        Module().Init(nullptr, nullptr);
    }
    CModuleWithMessage(const CModuleWithMessage&) = delete;
    CModuleWithMessage& operator=(const CModuleWithMessage&) = delete;

private:
    SObjectMapEntry m_map[2] = {ObjectEntry<CMessage>(IDR_MESSAGE), {}};
};

}  // namespace corvelin::test
