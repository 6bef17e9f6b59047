// A message object of some other component, for the object tests: it answers GetRef with a
// handle of its choosing and nothing else, so the SMTP object must refuse it without touching
// the network, and the POP3 object can only fill it through PutRaw.
#pragma once

#include "corvelin/corvelin.h"

// Stands in for a message with two pieces of state: the handle given at construction and the
// result that GetRef returns. GetRef reports both, and FailGetRef, called before the object is
// handed over, switches that result to a failure. The remaining IMessage members are stubs that
// keep no data, so a value put in can't be read back. The creator owns the object, since reference
// counting has no effect on its lifetime.
class CForeignMessage : public IMessage {
public:
    explicit CForeignMessage(LONG handle) : m_handle(handle) {}

    // The handle is written even when the result is a failure, so a caller that skips the HRESULT
    // still sees a plausible value. After FailGetRef, an object made with 7 gives 7 together with
    // E_FAIL.
    HRESULT GetRef(LONG* result) override {
        *result = m_handle;
        return m_refResult;
    }
    // One way: nothing sets the result back to S_OK, so a test that needs both outcomes needs two
    // objects.
    void FailGetRef() { m_refResult = E_FAIL; }

    // Refuses every interface, IUnknown included, and clears the out pointer as COM requires on
    // failure.
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The constant 1 counts nothing, and Release never deletes, so the object may live on the
    // stack but must outlive its users.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // From here on the out parameters stay untouched: a LONG set to -1 before GetAttachmentCount
    // is still -1 afterwards.
    HRESULT get_Sender(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Sender(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Recipients(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Recipients(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Text(BSTR) override { return E_NOTIMPL; }
    HRESULT GetRaw(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Subject(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Subject(BSTR) override { return E_NOTIMPL; }
    HRESULT get_ReplyTo(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_ReplyTo(BSTR) override { return E_NOTIMPL; }
    HRESULT get_TextHTML(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_TextHTML(BSTR) override { return E_NOTIMPL; }
    HRESULT AddAttachment(BSTR) override { return E_NOTIMPL; }
    HRESULT get_RequestReadConfirm(LONG*) override { return E_NOTIMPL; }
    HRESULT put_RequestReadConfirm(LONG) override { return E_NOTIMPL; }
    HRESULT get_RecipientsCC(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_RecipientsCC(BSTR) override { return E_NOTIMPL; }
    HRESULT get_RecipientsBCC(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_RecipientsBCC(BSTR) override { return E_NOTIMPL; }
    HRESULT get_PriorityLevel(_MessagePriorityLevel*) override { return E_NOTIMPL; }
    HRESULT put_PriorityLevel(_MessagePriorityLevel) override { return E_NOTIMPL; }
    HRESULT AddCustomHeader(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Date(DATE*) override { return E_NOTIMPL; }
    HRESULT put_Date(DATE) override { return E_NOTIMPL; }
    // Fails like the other stubs, so a caller that fills the message this way gets E_NOTIMPL and
    // the text is dropped.
    HRESULT PutRaw(BSTR) override { return E_NOTIMPL; }
    HRESULT GetAttachmentCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetAttachmentName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT SaveAttachment(LONG, BSTR) override { return E_NOTIMPL; }
    HRESULT GetHeader(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetAttachmentSize(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_CharSet(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_CharSet(BSTR) override { return E_NOTIMPL; }
    HRESULT CharsetDecode(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetSize(LONG*) override { return E_NOTIMPL; }
    HRESULT SaveToFile(BSTR) override { return E_NOTIMPL; }
    HRESULT LoadFromFile(BSTR) override { return E_NOTIMPL; }
    HRESULT GetOriginalHeader(BSTR*) override { return E_NOTIMPL; }
    HRESULT ClearAttachment(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ClearAllAttachments(LONG*) override { return E_NOTIMPL; }

private:
    LONG m_handle = 0;
    HRESULT m_refResult = S_OK;
};
