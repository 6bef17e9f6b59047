// CDualInterface: an extra base of CDualObject for a further dual interface of the object.
//
//     class CSMTP : public corvelin::CDualObject<CSMTP, ISMTP, IID_ISMTP, CLSID_SMTP,
//                                                LIBID_Corvelin, ...,
//                                                corvelin::CDualInterface<ISMTPTransport,
//                                                                         IID_ISMTPTransport>>
//
// The object answers QueryInterface for it, and its IDispatch (reached through any of its
// interfaces) resolves names and dispatch ids in the primary interface first, then in each
// further dual interface in the order of the bases, from the interfaces' type descriptions in
// the registered type library. Their dispatch ids must therefore differ from the primary
// interface's. GetTypeInfo still describes the primary interface alone.
#pragma once

#include "platform/Unknown.h"

namespace corvelin {

template <class DualInterface, const IID& DUAL_IID>
class CDualInterface : public DualInterface {
public:
    using Interface = DualInterface;
    static constexpr const IID& INTERFACE_ID = DUAL_IID;
    static constexpr bool IS_DUAL = true;
};

// Whether an extra base of CDualObject is a further dual interface.
template <class Extra>
inline constexpr bool IS_DUAL_EXTRA = requires {
    Extra::IS_DUAL;
};

}  // namespace corvelin
