#include "component/ReportError.h"

#include <string>

#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/ObjectRuntime.h"

HRESULT ReportError(REFCLSID clsid, const char* description) {
    try {
        std::u16string text = corvelin::ToWide(description ? description : "");
        ICreateErrorInfo* create = nullptr;
        if (FAILED(CreateErrorInfo(&create)) || create == nullptr) {
            return DISP_E_EXCEPTION;
        }
        create->SetGUID(GUID_NULL);
        LPOLESTR progId = nullptr;
        // The ProgID is read at the moment of the report: without registration there is none.
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId != nullptr) {
            create->SetSource(progId);
        }
        CoTaskMemFree(progId);
        create->SetDescription(text.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    } catch (...) {
        // Out of memory while converting: the caller still learns that the call failed.
    }
    return DISP_E_EXCEPTION;
}
