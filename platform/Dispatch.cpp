/*
 * Calls members by name or number at run time, from the descriptions an ITypeInfo gives.
 * DispGetIDsOfNames turns a name into an id; DispInvoke finds the member for that id and call
 * kind, converts the variants to the declared types, calls through the vtable slot and moves the
 * result, or the error record, to the caller. An SCall owns the converted arguments until the call
 * is over. Argument counts are checked before conversion, which relies on them for its indexing.
 */
#include "platform/Dispatch.h"

#include <array>
#include <cstring>

#include "platform/Bstr.h"
#include "platform/ErrorInfo.h"
#include "platform/Variant.h"
#include "platform/VariantConversion.h"
#include "platform/VtableCall.h"

namespace {

using corvelin::vtable::EArgKind;
using corvelin::vtable::UArg;

// Only A to Z are folded, so accented letters must match exactly. The loop ends at the shorter
// name's terminator, and the last comparison then tells "Open" from "Opened". Neither name may be
// null.
bool SameName(const OLECHAR* a, const OLECHAR* b) {
    auto lower = [](OLECHAR c) {
        return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c + 32) : c;
    };
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// Which member kinds a call's flags may reach. Script hosts call properties and methods alike
// with DISPATCH_METHOD | DISPATCH_PROPERTYGET.
bool KindMatches(INVOKEKIND kind, WORD flags) {
    // A put flag outranks the others: PROPERTYPUT combined with PROPERTYGET reaches only a setter.
    // Assignments by value and by reference both lead to the same INVOKE_PROPERTYPUT member.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        return kind == INVOKE_PROPERTYPUT;
    }
    if (kind == INVOKE_FUNC) {
        return (flags & DISPATCH_METHOD) != 0;
    }
    return kind == INVOKE_PROPERTYGET && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
}

// A getter and a setter can share one id, so id and kind must both match; the first such entry
// wins. Entries whose description cannot be read are passed over.
const FUNCDESC* FindMember(ITypeInfo* info, DISPID id, WORD flags) {
    TYPEATTR attr{};
    if (FAILED(info->GetTypeAttr(&attr))) {
        return nullptr;
    }
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const FUNCDESC* func = nullptr;
        if (SUCCEEDED(info->GetFuncDesc(i, &func)) && func->memid == id &&
            KindMatches(func->invkind, flags)) {
            return func;
        }
    }
    return nullptr;
}

// The type a TYPEDESC stands for, as far as calling is concerned: enumerations are 32-bit
// integers, interfaces are pointers identified by their GUID.
struct SResolvedType {
    VARTYPE vt = VT_EMPTY;  // VT_USERDEFINED stays only for interfaces
    IID iid = GUID_NULL;
};

HRESULT Resolve(ITypeInfo* info, const TYPEDESC& type, SResolvedType& out) {
    out = SResolvedType{type.vt, GUID_NULL};
    if (type.vt != VT_USERDEFINED) {
        return S_OK;
    }
    ITypeInfo* ref = nullptr;
    HRESULT hr = info->GetRefTypeInfo(type.hrefType, &ref);
    if (FAILED(hr)) {
        return hr;
    }
    TYPEATTR attr{};
    hr = ref->GetTypeAttr(&attr);
    // The attributes were copied into attr, so the referenced type can be released before they are
    // read, on success and failure alike.
    ref->Release();
    if (SUCCEEDED(hr)) {
        // Whatever is user-defined and not an enumeration is treated as an interface, to be asked
        // for by its GUID.
        out.vt = attr.typekind == TKIND_ENUM ? VT_I4 : VT_USERDEFINED;
        out.iid = attr.guid;
    }
    return hr;
}

// Converts one argument into `holder` (cleared by the caller) and the call value.
HRESULT ConvertInterface(const VARIANT* src, const IID& iid, VARIANT* holder, UArg& value) {
    // Script hosts pass variables as VT_BYREF | VT_VARIANT; the object is borrowed from there.
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = corvelin::variant::Dereference(*src, plain);
    if (FAILED(hr)) {
        // To the caller an unreadable variant type is simply an argument of the wrong type.
        return hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
    }
    if (V_VT(&plain) != VT_DISPATCH && V_VT(&plain) != VT_UNKNOWN) {
        return DISP_E_TYPEMISMATCH;
    }
    IUnknown* object = V_UNKNOWN(&plain);
    // A null object is a valid argument: the member receives a null pointer and the holder stays
    // empty.
    value.p = nullptr;
    if (object == nullptr) {
        return S_OK;
    }
    void* typed = nullptr;
    if (FAILED(object->QueryInterface(iid, &typed)) || typed == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    // QueryInterface added a reference, which the holder now owns and VariantClear releases after
    // the call. VT_UNKNOWN is enough for that, whatever interface the pointer has.
    V_VT(holder) = VT_UNKNOWN;
    V_UNKNOWN(holder) = static_cast<IUnknown*>(typed);
    value.p = typed;
    return S_OK;
}

HRESULT ConvertArgument(const VARIANT* src, const SResolvedType& type, VARIANT* holder,
                        EArgKind& kind, UArg& value) {
    if (type.vt == VT_USERDEFINED) {
        kind = EArgKind::POINTER;
        return ConvertInterface(src, type.iid, holder, value);
    }
    // The holder owns the converted value and the call value only borrows it, so a string stays
    // alive until SCall is destroyed. The text "12" for a VT_I4 parameter arrives as the integer
    // 12.
    HRESULT hr = VariantChangeType(holder, src, 0, type.vt);
    if (FAILED(hr)) {
        return hr;
    }
    switch (type.vt) {
        case VT_I4:
            kind = EArgKind::INT32;
            value.i = V_I4(holder);
            return S_OK;
        // The 16-bit boolean is widened with its sign, so VARIANT_TRUE is passed as -1.
        case VT_BOOL:
            kind = EArgKind::INT32;
            value.i = V_BOOL(holder);
            return S_OK;
        // A date is stored as a double, so both types are read through the same union member.
        case VT_R8:
        case VT_DATE:
            kind = EArgKind::DOUBLE;
            value.d = V_R8(holder);
            return S_OK;
        // The three pointer types share the variant's storage, so reading it as a BSTR yields the
        // interface pointers too.
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            kind = EArgKind::POINTER;
            value.p = V_BSTR(holder);
            return S_OK;
        // A type such as VT_I2 may convert well and still end here, as no call kind is chosen for
        // it.
        default:
            return DISP_E_BADVARTYPE;
    }
}

// Storage for a member's result; the member writes through a pointer to it.
union UResult {
    LONG i;
    VARIANT_BOOL b;
    double d;
    BSTR s;
    IUnknown* o;
};

// Takes over what the member returned: it moves into result without a copy or an extra reference,
// or is freed when result is null. Earlier contents of result are overwritten, not released, so
// the caller passes an empty variant.
void StoreResult(const SResolvedType& type, UResult& out, VARIANT* result) {
    if (result == nullptr) {
        if (type.vt == VT_BSTR) {
            SysFreeString(out.s);
        } else if ((type.vt == VT_DISPATCH || type.vt == VT_UNKNOWN || type.vt == VT_USERDEFINED) &&
                   out.o != nullptr) {
            out.o->Release();
        }
        return;
    }
    VariantInit(result);
    switch (type.vt) {
        case VT_I4:
            V_VT(result) = VT_I4;
            V_I4(result) = out.i;
            break;
        case VT_BOOL:
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = out.b;
            break;
        case VT_R8:
        case VT_DATE:
            V_VT(result) = type.vt;
            V_R8(result) = out.d;
            break;
        case VT_BSTR:
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = out.s;
            break;
        case VT_UNKNOWN:
            V_VT(result) = VT_UNKNOWN;
            V_UNKNOWN(result) = out.o;
            break;
        default:  // IDispatch and the library's interfaces, which all derive from IDispatch
            V_VT(result) = VT_DISPATCH;
            // The member wrote an interface pointer into the union's storage; going through void*
            // reads it back unchanged.
            V_DISPATCH(result) = static_cast<IDispatch*>(static_cast<void*>(out.o));
            break;
    }
}

// One helper serves the three text getters through a member pointer. A failing getter yields null,
// which counts as an empty string, and the other fields are still filled.
BSTR Take(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info) {
    BSTR text = nullptr;
    if (FAILED((info->*get)(&text))) {
        return nullptr;
    }
    return text;
}

// Copies the thread's error record into `exception` and leaves the record in place, so that a
// caller may read it either way.
void FillException(HRESULT failure, EXCEPINFO* exception) {
    if (exception == nullptr) {
        return;
    }
    *exception = EXCEPINFO{};
    // Set before the record is looked up, so the member's code reaches the caller even when no
    // record exists.
    exception->scode = failure;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return;
    }
    exception->bstrSource = Take(&IErrorInfo::GetSource, info);
    exception->bstrDescription = Take(&IErrorInfo::GetDescription, info);
    exception->bstrHelpFile = Take(&IErrorInfo::GetHelpFile, info);
    info->GetHelpContext(&exception->dwHelpContext);
    // GetErrorInfo takes the record off the thread, so it has to be put back; the Release then
    // drops only the reference obtained here.
    SetErrorInfo(0, info);
    info->Release();
}

// A property assignment names its new value DISPID_PROPERTYPUT, and that single name is accepted.
// Other named arguments are refused, since PrepareArguments matches by position alone.
HRESULT CheckNamedArguments(const DISPPARAMS& params, WORD flags) {
    if (params.cNamedArgs == 0) {
        return S_OK;
    }
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && params.cNamedArgs == 1 && params.rgdispidNamedArgs != nullptr &&
        params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) {
        return S_OK;
    }
    return DISP_E_NONAMEDARGS;
}

// Entry i of the three arrays describes argument i. The destructor clears all holders, used or
// not, so an early return frees what was converted until then. A result pointer takes an entry in
// kinds and values but leaves its holder empty.
struct SCall {
    std::array<VARIANT, corvelin::vtable::MAX_ARGS> holders{};
    std::array<EArgKind, corvelin::vtable::MAX_ARGS> kinds{};
    std::array<UArg, corvelin::vtable::MAX_ARGS> values{};
    size_t count = 0;

    SCall() {
        for (VARIANT& holder : holders) {
            VariantInit(&holder);
        }
    }
    ~SCall() {
        for (VARIANT& holder : holders) {
            VariantClear(&holder);
        }
    }
};

HRESULT PrepareArguments(ITypeInfo* info, const FUNCDESC& func, const DISPPARAMS& params,
                         SCall& call, UINT* argError) {
    for (SHORT i = 0; i < func.cParams; ++i) {
        // Callers store arguments last to first: with three, parameter 0 is rgvarg[2] and
        // parameter 2 is rgvarg[0]. This needs cArgs to equal cParams, or the unsigned index would
        // wrap.
        UINT position = params.cArgs - 1 - static_cast<UINT>(i);
        SResolvedType type;
        HRESULT hr = Resolve(info, func.params[i].type, type);
        if (SUCCEEDED(hr)) {
            hr = ConvertArgument(&params.rgvarg[position], type, &call.holders[call.count],
                                 call.kinds[call.count], call.values[call.count]);
        }
        if (FAILED(hr)) {
            // The position reported is the index in rgvarg, not the parameter's number.
            if (argError != nullptr) {
                *argError = position;
            }
            return hr;
        }
        ++call.count;
    }
    return S_OK;
}

}  // namespace

// The first name is the member, the others are its parameters, whose ids are their positions from
// 0.
extern "C" HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids) {
    if (info == nullptr || (count > 0 && (names == nullptr || ids == nullptr))) {
        return E_INVALIDARG;
    }
    // Preset so that the failures below leave defined values, and so that unmatched parameters can
    // be recognised later.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
    }
    TYPEATTR attr{};
    if (count == 0 || FAILED(info->GetTypeAttr(&attr)) || names[0] == nullptr) {
        return count == 0 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    bool allFound = true;
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func)) || !SameName(func->name, names[0])) {
            continue;
        }
        // The first member with this name settles the answer, even if a later one with the same
        // name has the missing parameters.
        ids[0] = func->memid;
        for (UINT n = 1; n < count; ++n) {
            for (SHORT p = 0; names[n] != nullptr && p < func->cParams; ++p) {
                // Unnamed parameters are skipped, as an empty requested name would otherwise match
                // them.
                if (func->params[p].name[0] != 0 && SameName(func->params[p].name, names[n])) {
                    ids[n] = p;
                }
            }
            allFound = allFound && ids[n] != DISPID_UNKNOWN;
        }
        // Ids that were found stay filled in even when another name makes the call fail.
        return allFound ? S_OK : DISP_E_UNKNOWNNAME;
    }
    return DISP_E_UNKNOWNNAME;
}

extern "C" HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError) {
    if (instance == nullptr || info == nullptr) {
        return E_INVALIDARG;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const DISPPARAMS& args = params ? *params : none;
    const FUNCDESC* func = FindMember(info, id, flags);
    // A member with a negative slot is described but has no vtable entry to call, so it counts as
    // not found.
    if (func == nullptr || func->vtableSlot < 0) {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT hr = CheckNamedArguments(args, flags);
    if (FAILED(hr)) {
        return hr;
    }
    bool hasResult = func->result.vt != VT_VOID;
    // Counts must match exactly; no defaults are filled in for omitted arguments. The result
    // pointer needs a place of its own, so with a result at most MAX_ARGS - 1 parameters fit the
    // arrays.
    if (args.cArgs != static_cast<UINT>(func->cParams) ||
        static_cast<size_t>(func->cParams) + (hasResult ? 1 : 0) > corvelin::vtable::MAX_ARGS) {
        return DISP_E_BADPARAMCOUNT;
    }
    if (args.cArgs > 0 && args.rgvarg == nullptr) {
        return E_INVALIDARG;
    }
    SCall call;
    hr = PrepareArguments(info, *func, args, call, argError);
    if (FAILED(hr)) {
        return hr;
    }
    SResolvedType resultType;
    UResult out;
    // Zeroed so that a member that fails before writing its result leaves null, which StoreResult
    // can discard.
    std::memset(&out, 0, sizeof out);
    if (hasResult) {
        hr = Resolve(info, func->result, resultType);
        if (FAILED(hr)) {
            return hr;
        }
        // The result goes last, as a pointer the member writes through, because the return value
        // itself is the HRESULT.
        call.kinds[call.count] = EArgKind::POINTER;
        call.values[call.count++].p = &out;
    }
    // A record left from an earlier call must not be mistaken for this call's.
    SetErrorInfo(0, nullptr);
    hr = corvelin::vtable::Call(instance, func->vtableSlot, call.kinds.data(), call.values.data(),
                                call.count);
    if (FAILED(hr)) {
        // A member may have stored a string or object before failing; the caller gets no result
        // then, so it is freed here.
        if (hasResult) {
            StoreResult(resultType, out, nullptr);
        }
        FillException(hr, exception);
        // The caller sees only this general code; the member's own is in the exception's scode.
        return DISP_E_EXCEPTION;
    }
    if (hasResult) {
        StoreResult(resultType, out, result);
    }
    // Success codes other than S_OK, such as S_FALSE, pass through to the caller.
    return hr;
}
