/*
 * Keeps one pending error record per thread and implements the object that serves as that record.
 * A reporter creates the object, fills it through ICreateErrorInfo, queries it for IErrorInfo and
 * stores that pointer in the slot. Storing adds a reference, so the reporter still releases its
 * own, while collecting moves the slot's reference to the collector with the count unchanged.
 */
#include "platform/ErrorInfo.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/Bstr.h"

namespace {

// The error object. Its reference count is atomic because a record may be handed to another
// thread after GetErrorInfo, unlike the component's apartment objects.
class CErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Both bases carry an IUnknown, so identity requests always take the IErrorInfo one: COM
        // compares objects by their IUnknown pointer, which must not vary.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // fetch_sub returns the count before the subtraction, hence the extra 1. Acquire-release
        // ordering makes other threads' earlier use of the object finish before the delete, and
        // the local copy is returned because the object may be gone.
        const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (guid == nullptr) {
            return E_INVALIDARG;
        }
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return CopyOut(m_source, source); }
    HRESULT GetDescription(BSTR* description) override {
        return CopyOut(m_description, description);
    }
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (helpContext == nullptr) {
            return E_INVALIDARG;
        }
        *helpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return CopyIn(source, &m_source); }
    HRESULT SetDescription(LPOLESTR description) override {
        return CopyIn(description, &m_description);
    }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return CopyIn(helpFile, &m_helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    // A text never set (or set to empty) comes back as a null BSTR, which counts as empty.
    static HRESULT CopyOut(const std::u16string& text, BSTR* out) {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (text.empty()) {
            return S_OK;
        }
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT CopyIn(LPCOLESTR text, std::u16string* field) {
        // The exception must not cross the interface, so it becomes an HRESULT; a failed assign
        // leaves the earlier text in place.
        try {
            field->assign(text != nullptr ? text : u"");
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Starts at 1 for the creator, so CreateErrorInfo needs no AddRef.
    std::atomic<ULONG> m_references{1};
    // Unlike the count, the fields from here on are unsynchronized: finish filling a record before
    // another thread can read it.
    GUID m_guid = GUID_NULL;
    std::u16string m_source;
    std::u16string m_description;
    std::u16string m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's slot; the destructor releases a record nobody collected before the thread ended.
struct CErrorSlot {
    IErrorInfo* m_record = nullptr;
    ~CErrorSlot() {
        if (m_record != nullptr) {
            m_record->Release();
        }
    }
};

thread_local CErrorSlot t_slot;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (info == nullptr) {
        return E_INVALIDARG;
    }
    CErrorInfo* created = new (std::nothrow) CErrorInfo();
    *info = created;
    return created != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    // Taking the new reference first matters when info is already the slot's record: a count of 1
    // goes to 2 and back to 1, where releasing first would destroy it.
    if (info != nullptr) {
        info->AddRef();
    }
    // Swap before releasing: the old record's Release may run code that reports again.
    IErrorInfo* old = t_slot.m_record;
    t_slot.m_record = info;
    if (old != nullptr) {
        old->Release();
    }
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (info == nullptr || reserved != 0) {
        return E_INVALIDARG;
    }
    *info = t_slot.m_record;
    t_slot.m_record = nullptr;
    // S_FALSE is a success code, so a FAILED test does not detect an empty slot.
    return *info != nullptr ? S_OK : S_FALSE;
}
}
