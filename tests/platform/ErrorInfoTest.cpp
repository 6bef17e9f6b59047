/*
 * Checks who owns an error record as it moves through the per-thread slot, and what a record from
 * CreateErrorInfo stores. SetErrorInfo adds a reference, GetErrorInfo hands that reference to the
 * caller and empties the slot, and replacing, clearing or ending the thread releases it.
 * CCountedRecord makes these steps visible by raising a flag when its last reference goes.
 * TearDown empties the slot so that no test starts with another's record.
 */
#include "platform/ErrorInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/Bstr.h"

namespace {

// A record that tells when it is destroyed, to check who releases what.
class CCountedRecord final : public IErrorInfo {
public:
    explicit CCountedRecord(bool* destroyed) : m_destroyed(destroyed) {}
    // No interface can be asked of this record, so the slot has to work with the pointer it is
    // given.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        // Kept in a local because the member is gone after the delete.
        const ULONG left = --m_references;
        if (left == 0) {
            *m_destroyed = true;
            delete this;
        }
        return left;
    }
    HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetHelpContext(DWORD*) override { return E_NOTIMPL; }

private:
    ULONG m_references = 1;
    // Points at a local of the test. The record must be destroyed before the test body ends, since
    // the clearing in TearDown comes after that local is gone.
    bool* m_destroyed;
};

// Copies the text and frees the BSTR. A null one has length 0 and becomes an empty string, so
// where null matters the tests compare the pointer itself.
std::u16string Take(BSTR text) {
    std::u16string copy(text != nullptr ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return copy;
}

class ErrorInfoTest : public ::testing::Test {
protected:
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, RecordCarriesWhatWasSet) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);

    // Starts as a non-null value, so the null found afterwards must have been written by the
    // getter. The GUID below is preset for the same reason.
    BSTR text = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(text, nullptr);  // nothing set yet
    GUID guid = IID_IDispatch;
    ASSERT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);

    // Kept in writable strings because the setters take non-const pointers, and so that one can be
    // changed after it was set.
    std::u16string source = u"Corvelin.POP3.1";
    std::u16string description = u"Connect failed! -ERR \u00e9";
    std::u16string helpFile = u"Corvelin.chm";
    EXPECT_EQ(create->SetGUID(IID_IDispatch), S_OK);
    EXPECT_EQ(create->SetSource(source.data()), S_OK);
    EXPECT_EQ(create->SetDescription(description.data()), S_OK);
    EXPECT_EQ(create->SetHelpFile(helpFile.data()), S_OK);
    EXPECT_EQ(create->SetHelpContext(42), S_OK);
    // The record holds copies, not the caller's buffers.
    description[0] = u'X';

    ASSERT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, IID_IDispatch);
    ASSERT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(Take(text), u"Corvelin.POP3.1");
    ASSERT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(Take(text), u"Connect failed! -ERR \u00e9");
    ASSERT_EQ(info->GetHelpFile(&text), S_OK);
    EXPECT_EQ(Take(text), u"Corvelin.chm");
    DWORD context = 0;
    ASSERT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 42u);

    // Setting null removes the earlier source, and the getter then succeeds with a null string.
    EXPECT_EQ(create->SetSource(nullptr), S_OK);
    ASSERT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(text, nullptr);

    // Both interfaces are views of one object.
    IUnknown* fromCreate = nullptr;
    IUnknown* fromInfo = nullptr;
    // COM identity: asking any interface of an object for IUnknown must give the same pointer.
    ASSERT_EQ(create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromCreate)), S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromInfo)), S_OK);
    EXPECT_EQ(fromCreate, fromInfo);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // Four references are open here. The last Release returning 0 shows that no call above kept or
    // dropped one too many.
    fromCreate->Release();
    fromInfo->Release();
    info->Release();
    EXPECT_EQ(create->Release(), 0u);
}

TEST_F(ErrorInfoTest, GetHandsTheRecordOverAndClearsTheSlot) {
    IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);

    bool destroyed = false;
    auto* record = new CCountedRecord(&destroyed);
    ASSERT_EQ(SetErrorInfo(0, record), S_OK);
    record->Release();  // the slot keeps its own reference
    EXPECT_FALSE(destroyed);

    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, record);
    // The first read emptied the slot, so the second reports S_FALSE and null, although the record
    // itself is still alive in got.
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(destroyed);
    got->Release();  // the one reference handed over
    EXPECT_TRUE(destroyed);
}

TEST_F(ErrorInfoTest, SetReplacesOrClearsAndReleasesTheOldRecord) {
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    auto* first = new CCountedRecord(&firstDestroyed);
    auto* second = new CCountedRecord(&secondDestroyed);
    ASSERT_EQ(SetErrorInfo(0, first), S_OK);
    first->Release();
    // The slot now holds the only reference. The new reference must be added before the old one is
    // released, or the record would be destroyed while being stored.
    ASSERT_EQ(SetErrorInfo(0, first), S_OK);  // setting the same record again keeps it alive
    EXPECT_FALSE(firstDestroyed);

    ASSERT_EQ(SetErrorInfo(0, second), S_OK);
    second->Release();
    EXPECT_TRUE(firstDestroyed);

    // The first argument is reserved and must be 0. A refused call must not clear the slot either,
    // which the flag below confirms.
    EXPECT_EQ(SetErrorInfo(7, nullptr), E_INVALIDARG);  // slot unchanged
    EXPECT_FALSE(secondDestroyed);
    IErrorInfo* got = nullptr;
    EXPECT_EQ(GetErrorInfo(7, &got), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);

    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_TRUE(secondDestroyed);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlotReleasedAtThreadEnd) {
    bool mainDestroyed = false;
    auto* mainRecord = new CCountedRecord(&mainDestroyed);
    ASSERT_EQ(SetErrorInfo(0, mainRecord), S_OK);
    mainRecord->Release();

    bool threadDestroyed = false;
    // Starts as a failure, so S_FALSE can only come from the worker's own call.
    HRESULT seenByThread = E_FAIL;
    // The worker first finds its slot empty despite the main thread's record, then leaves one of
    // its own there without collecting it.
    std::thread worker([&] {
        IErrorInfo* got = nullptr;
        seenByThread = GetErrorInfo(0, &got);
        auto* own = new CCountedRecord(&threadDestroyed);
        SetErrorInfo(0, own);
        own->Release();
    });
    // Thread-local objects are destroyed before join returns, so the flag may be read without a
    // lock.
    worker.join();
    EXPECT_EQ(seenByThread, S_FALSE);
    EXPECT_TRUE(threadDestroyed);  // left uncollected: released when its thread ended

    IErrorInfo* got = nullptr;
    // Neither the worker's use of its slot nor its end touched the main thread's record.
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, mainRecord);
    got->Release();
    EXPECT_TRUE(mainDestroyed);
}

}  // namespace
