// CSupportErrorInfo: an extra base of CDualObject that tells callers which interface reports its
// failures through the thread's error record.
#pragma once

#include "platform/Unknown.h"

namespace corvelin {

template <const IID& SUPPORTED_IID>
class CSupportErrorInfo : public ISupportErrorInfo {
public:
    using Interface = ISupportErrorInfo;
    static constexpr const IID& INTERFACE_ID = IID_ISupportErrorInfo;

    // S_OK for the class's own interface, S_FALSE for every other.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == SUPPORTED_IID ? S_OK : S_FALSE;
    }
};

}  // namespace corvelin
