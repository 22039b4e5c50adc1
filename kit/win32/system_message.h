// The system's own words for a failed Win32 call, for the log and standard error.
// A caller clears the thread's error code (SetLastError(0)) right before the call
// and reads GetLastError() right after it fails: a code read later, or without
// the clearing, may be one an earlier call left behind and send a reader after
// the wrong cause.
#pragma once
#include "windows_lean.h"  // first: the other Windows headers need it

#include <string>

// "Access is denied (error 5)"; a failure that set no code says so rather than
// calling itself "The operation completed successfully".
std::string SystemMessage(DWORD error);

// The same for a COM result: "Class not registered (HRESULT 0x80040154)", or the
// number alone where the system has no text for it.
std::string HresultMessage(HRESULT result);
