#include "platform/Variant.h"

#include "platform/Bstr.h"
#include "platform/Unknown.h"
#include "platform/VariantConversion.h"

namespace {

bool IsKnownTag(VARTYPE vt) {
    if ((vt & VT_BYREF) != 0) {
        const auto base = static_cast<VARTYPE>(vt & ~VT_BYREF);
        return base == VT_VARIANT || corvelin::variant::ValueSize(base) > 0;
    }
    return corvelin::variant::ValueSize(vt) >= 0;
}

// A deep copy of src into the uninitialised out.
HRESULT CopyValue(const VARIANT& src, VARIANT& out) {
    out = src;
    if (src.vt == VT_BSTR && src.bstrVal != nullptr) {
        out.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal),
                                            SysStringByteLen(src.bstrVal));
        if (out.bstrVal == nullptr) {
            VariantInit(&out);
            return E_OUTOFMEMORY;
        }
    } else if ((src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) && src.punkVal != nullptr) {
        src.punkVal->AddRef();
    }
    return S_OK;
}

// Clears *dst and moves value into it; on a failed clear value is freed instead.
HRESULT Replace(VARIANT* dst, VARIANT& value) {
    const HRESULT hr = VariantClear(dst);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dst = value;
    return S_OK;
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* v) {
    v->vt = VT_EMPTY;
    v->wReserved1 = 0;
    v->wReserved2 = 0;
    v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (v == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsKnownTag(v->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal != nullptr) {
        // Emptied before the release, in case the release calls back into this variant.
        IUnknown* object = v->punkVal;
        VariantInit(v);
        object->Release();
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
    if (dst == nullptr || src == nullptr) {
        return E_INVALIDARG;
    }
    if (dst == src) {
        return S_OK;
    }
    if (!IsKnownTag(src->vt)) {
        return DISP_E_BADVARTYPE;
    }
    VARIANT copy;
    const HRESULT hr = CopyValue(*src, copy);
    return FAILED(hr) ? hr : Replace(dst, copy);
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) {
    if (dst == nullptr || src == nullptr) {
        return E_INVALIDARG;
    }
    VARIANT plain;
    HRESULT hr = corvelin::variant::Dereference(*src, plain);
    VARIANT copy;
    if (SUCCEEDED(hr)) {
        hr = CopyValue(plain, copy);
    }
    return FAILED(hr) ? hr : Replace(dst, copy);
}

HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT /*flags*/, VARTYPE vt) {
    if (dst == nullptr || src == nullptr) {
        return E_INVALIDARG;
    }
    if (vt == VT_VARIANT) {
        return VariantCopyInd(dst, src);
    }
    if ((vt & VT_BYREF) != 0) {
        return DISP_E_BADVARTYPE;
    }
    VARIANT plain;
    HRESULT hr = corvelin::variant::Dereference(*src, plain);
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(hr)) {
        hr = corvelin::variant::Convert(plain, vt, result);
    }
    // The result owns its own copy of any string or object, so clearing dst is safe even when
    // dst is src or what src refers to.
    return FAILED(hr) ? hr : Replace(dst, result);
}

}  // extern "C"
