// A Message object created through its class's creation routine, driven through IMessage.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"

class CMessageHandle {
public:
    CMessageHandle() {
        EXPECT_EQ(CMessage::CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void**>(&m_api)),
                  S_OK);
    }
    ~CMessageHandle() {
        if (m_api != nullptr) {
            m_api->Release();
        }
    }
    CMessageHandle(const CMessageHandle&) = delete;
    CMessageHandle& operator=(const CMessageHandle&) = delete;

    IMessage* operator->() const { return m_api; }
    IMessage* Api() const { return m_api; }
    // The object behind the interface, for reaching its model in tests.
    CMessage& Object() const { return *static_cast<CMessage*>(m_api); }

    // Calls a string setter with text.
    HRESULT Put(HRESULT (IMessage::*setter)(BSTR), const std::string& text) const {
        BSTR value = corvelin::ToBstr(text);
        const HRESULT hr = (m_api->*setter)(value);
        SysFreeString(value);
        return hr;
    }
    // Calls a string getter; "<failed>" when it does not succeed.
    std::string Get(HRESULT (IMessage::*getter)(BSTR*)) const {
        BSTR value = nullptr;
        if ((m_api->*getter)(&value) != S_OK) {
            return "<failed>";
        }
        std::string text = corvelin::BstrToNarrow(value);
        SysFreeString(value);
        return text;
    }

private:
    IMessage* m_api = nullptr;
};
