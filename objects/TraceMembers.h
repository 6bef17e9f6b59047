// IProtocolTrace for the objects whose client speaks a line protocol (SMTP, POP3, IMAP): an
// extra base of CDualObject that answers the members from the object's trace recorder.
//
//     class CIMAP : public corvelin::CDualObject<CIMAP, IIMAP, ..., corvelin::CTraceMembers<CIMAP>>
//
// Derived must offer `CTraceRecorder& TraceRecorder()` and hand that recorder to the transport
// of its client. Every member returns E_POINTER for a null out pointer and E_OUTOFMEMORY when
// memory runs out, S_OK otherwise.
#pragma once

#include "component/DualInterface.h"
#include "component/MemberResult.h"
#include "corvelin/corvelin.h"
#include "objects/TraceRecorder.h"

namespace corvelin {

template <class Derived>
class CTraceMembers : public CDualInterface<IProtocolTrace, IID_IProtocolTrace> {
public:
    HRESULT get_TraceEnabled(VARIANT_BOOL* value) override {
        return ReturnValue(value, Recorder().IsEnabled() ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT put_TraceEnabled(VARIANT_BOOL value) override {
        return Guarded([&] {
            Recorder().Enable(value != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT get_Trace(BSTR* value) override {
        return Guarded([&] { return ReturnText(value, Recorder().Text()); });
    }

private:
    CTraceRecorder& Recorder() { return static_cast<Derived*>(this)->TraceRecorder(); }
};

}  // namespace corvelin
