// The per-thread error record that carries a failure's description to an automation caller.
//
// Each thread has one slot. SetErrorInfo puts a record in it (taking a reference, releasing the
// one it replaces; null clears the slot); GetErrorInfo hands the record and its reference over to
// the caller and clears the slot, so each record is read at most once. A record still in the slot
// when its thread ends is released then.
#pragma once

#include "platform/Types.h"
#include "platform/Unknown.h"

extern "C" {

// A new, empty error object (null identity, no texts, help context 0) that answers IUnknown,
// IErrorInfo and ICreateErrorInfo; *info holds one reference. E_INVALIDARG for a null info,
// E_OUTOFMEMORY when memory runs out (*info is then null).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);

// Replaces the calling thread's record with `info` (may be null). E_INVALIDARG when reserved is
// not 0, the slot unchanged.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);

// Hands the calling thread's record to the caller (S_OK) and clears the slot; S_FALSE with *info
// null when the slot is empty. E_INVALIDARG for a null info or a reserved value other than 0.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
}
