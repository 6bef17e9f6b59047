// The transport members that every mail object offers on a dual interface of its own (Security,
// VerifyServer, CAFile, TLSInfo), written once: an extra base of CDualObject.
//
//     class CIMAP : public corvelin::CDualObject<CIMAP, IIMAP, ..., corvelin::CTransportMembers<
//                                                    CIMAP, IIMAPTransport, IID_IIMAPTransport>>
//
// The object gives `STransportSettings& TransportSettings()` (the value its next connection
// starts from) and `std::string TransportTlsInfo() const` (the TLS info of its last
// connection). Security takes 0, 1 or 2; any other value is E_INVALIDARG and leaves it as it
// was. CAFile is stored as given and read at the next connect.
#pragma once

#include <string>

#include "component/DualInterface.h"
#include "component/MemberResult.h"
#include "dialogue/TransportSettings.h"
#include "platform/CodePage.h"

namespace corvelin {

template <class Derived, class TransportInterface, const IID& TRANSPORT_IID>
class CTransportMembers : public CDualInterface<TransportInterface, TRANSPORT_IID> {
public:
    HRESULT get_Security(LONG* value) override { return ReturnValue(value, Settings().security); }
    HRESULT put_Security(LONG value) override {
        if (!STransportSettings::IsValidSecurity(value)) {
            return E_INVALIDARG;
        }
        Settings().security = value;
        return S_OK;
    }
    HRESULT get_VerifyServer(VARIANT_BOOL* value) override {
        return ReturnValue(value, Settings().verifyServer ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT put_VerifyServer(VARIANT_BOOL value) override {
        Settings().verifyServer = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_CAFile(BSTR* value) override {
        return Guarded([&] { return ReturnText(value, Settings().caFile); });
    }
    HRESULT put_CAFile(BSTR value) override { return PutText(Settings().caFile, value); }
    HRESULT get_TLSInfo(BSTR* value) override {
        return Guarded([&] {
            return ReturnText(value, static_cast<const Derived*>(this)->TransportTlsInfo());
        });
    }

private:
    STransportSettings& Settings() { return static_cast<Derived*>(this)->TransportSettings(); }
};

}  // namespace corvelin
