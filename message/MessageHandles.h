// 32-bit handles for live message models, so that an automation caller can pass a message to
// SMTP.Send as a "long" (GetRef) on a platform whose addresses are wider than 32 bits.
#pragma once

#include "platform/Types.h"

class CMailMessage;

// Registers message and returns its handle: 1 for the first, then counting up; a handle is never
// reused while the process lives. Thread-safe.
LONG RegisterMessageHandle(CMailMessage* message);
// Removes the handle; unknown handles are ignored. Thread-safe.
void UnregisterMessageHandle(LONG handle);
// The live message of handle, or null for an unknown or removed handle. Thread-safe.
CMailMessage* ResolveMessageHandle(LONG handle);
