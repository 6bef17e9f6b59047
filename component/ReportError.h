// The one routine through which the component's objects report a failure to their caller.
#pragma once

#include "platform/Types.h"

// Publishes an error record for the calling thread: null interface identity, source = the ProgID
// registered for `clsid` (left unset when it has none), description = `description` converted with
// the thread's ANSI code page (null counts as empty). Always returns DISP_E_EXCEPTION, which the
// calling method returns unchanged; if the record cannot be created the caller still gets
// DISP_E_EXCEPTION, only without a description. Never throws.
HRESULT ReportError(REFCLSID clsid, const char* description);
