// The type-library text reader: a library it accepts describes itself consistently: counts that
// the descriptions can hold, vtable slots in order after IDispatch's, every reference to a type
// of the library and of a kind that may be referred to, every member found by its id and name.
#include "fuzz/FuzzTarget.h"
#include "platform/Bstr.h"
#include "platform/Dispatch.h"
#include "platform/TypeLib.h"

namespace {

// Slots 0 to 6 belong to the three IUnknown and four IDispatch entries, so a dual interface's own
// members start at 7.
constexpr SHORT FIRST_DUAL_SLOT = 7;

TYPEKIND KindOf(ITypeLib* lib, HREFTYPE ref) {
    TYPEKIND kind = TKIND_ENUM;
    FUZZ_CHECK(lib->GetTypeInfoType(ref, &kind) == S_OK);
    return kind;
}

// A user-defined type holds an index into the library's types, and the range is checked before
// KindOf looks that index up. A coclass is refused as a member's type; any other vt must carry
// HREFTYPE_NONE.
void CheckTypeRef(ITypeLib* lib, const TYPEDESC& type) {
    if (type.vt == VT_USERDEFINED) {
        FUZZ_CHECK(type.hrefType < lib->GetTypeInfoCount());
        FUZZ_CHECK(KindOf(lib, type.hrefType) != TKIND_COCLASS);
    } else {
        FUZZ_CHECK(type.hrefType == HREFTYPE_NONE);
    }
}

void CheckMember(ITypeLib* lib, ITypeInfo* info, const TYPEATTR& attr, UINT index) {
    const FUNCDESC* func = nullptr;
    FUZZ_CHECK(info->GetFuncDesc(index, &func) == S_OK && func != nullptr);
    // Slots follow the member index, so member 2 of a TKIND_INTERFACE must sit in slot 9. Members
    // of the other kinds must report -1.
    const int expectedSlot =
        attr.typekind == TKIND_INTERFACE ? FIRST_DUAL_SLOT + static_cast<int>(index) : -1;
    FUZZ_CHECK(func->vtableSlot == expectedSlot);
    FUZZ_CHECK(func->cParams >= 0);
    CheckTypeRef(lib, func->result);
    for (SHORT p = 0; p < func->cParams; ++p) {
        // VT_VOID is refused for parameters only; the result above may have it.
        FUZZ_CHECK(func->params[p].type.vt != VT_VOID);
        CheckTypeRef(lib, func->params[p].type);
    }
    BSTR name = nullptr;
    FUZZ_CHECK(info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr) == S_OK);
    SysFreeString(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(func->name)};
    DISPID id = 0;
    FUZZ_CHECK(info->GetIDsOfNames(names, 1, &id) == S_OK);
}

void CheckType(ITypeLib* lib, UINT index) {
    ITypeInfo* info = nullptr;
    FUZZ_CHECK(lib->GetTypeInfo(index, &info) == S_OK && info != nullptr);
    TYPEATTR attr{};
    FUZZ_CHECK(info->GetTypeAttr(&attr) == S_OK);
    for (UINT f = 0; f < attr.cFuncs; ++f) {
        CheckMember(lib, info, attr, f);
    }
    const FUNCDESC* past = nullptr;
    // Valid indexes end at cFuncs - 1, so cFuncs itself is the first that must be refused.
    FUZZ_CHECK(info->GetFuncDesc(attr.cFuncs, &past) == TYPE_E_ELEMENTNOTFOUND);
    // Implemented types face a stricter rule than member types: only an interface or a dispatch
    // interface will do.
    for (UINT i = 0; i < attr.cImplTypes; ++i) {
        HREFTYPE ref = HREFTYPE_NONE;
        FUZZ_CHECK(info->GetRefTypeOfImplType(i, &ref) == S_OK);
        FUZZ_CHECK(ref < lib->GetTypeInfoCount());
        const TYPEKIND kind = KindOf(lib, ref);
        FUZZ_CHECK(kind == TKIND_INTERFACE || kind == TKIND_DISPATCH);
    }
    const VARDESC* var = nullptr;
    FUZZ_CHECK(info->GetVarDesc(attr.cVars, &var) == TYPE_E_ELEMENTNOTFOUND);
    // Balances the reference that GetTypeInfo handed out for this type.
    info->Release();
}

}  // namespace

CORVELIN_FUZZ_TARGET(typelib_text) {
    ITypeLib* lib = nullptr;
    const HRESULT hr = corvelin::LoadTypeLibFromText(input, &lib);
    if (FAILED(hr)) {
        // A refused text must leave lib null, so this early return has nothing to release.
        FUZZ_CHECK(hr == TYPE_E_INVALIDSTATE && lib == nullptr);
        return;
    }
    FUZZ_CHECK(lib != nullptr);
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        CheckType(lib, i);
    }
    lib->Release();
}
