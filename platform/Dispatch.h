// Dispatch driven by a type description: the engine behind every dual interface's IDispatch.
#pragma once

#include "platform/TypeInfo.h"

extern "C" {

// names[0] is a member name, names[1..] argument names of that member; all compared without
// regard to ASCII case. ids[0] gets the member's dispatch id, ids[i] the argument's position.
// DISP_E_UNKNOWNNAME when any name is unknown (those ids are DISPID_UNKNOWN).
HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);

// Calls member `id` of `instance`, an interface pointer of the dual interface `info` describes,
// through its vtable slot.
// - flags select the member: DISPATCH_PROPERTYPUT a setter, DISPATCH_METHOD or
//   DISPATCH_PROPERTYGET a method or getter. No such member: DISP_E_MEMBERNOTFOUND.
// - params->rgvarg holds the arguments last first. A setter's value may be named
//   DISPID_PROPERTYPUT; any other named argument gives DISP_E_NONAMEDARGS. A wrong count gives
//   DISP_E_BADPARAMCOUNT.
// - each argument (by-reference ones too) is converted to its declared type with
//   VariantChangeType; when that fails the failure (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW) is
//   returned and *argError gets the argument's index in rgvarg.
// - the member's result lands in *result (overwritten, not cleared: pass an empty variant; a null
//   result pointer discards it).
// - when the member fails, DISP_E_EXCEPTION is returned and *exception (when given) is filled from
//   the thread's error record: source, description, help file, and scode = the member's HRESULT.
//   The error record stays in place for callers that read it themselves.
HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argError);
}
