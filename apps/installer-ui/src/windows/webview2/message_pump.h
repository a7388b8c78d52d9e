#pragma once

// Waiting on the UI thread without blocking it (Win32: MsgWaitForMultipleObjectsEx). WebView2
// delivers its completions through the thread's message loop, so start-up waits by pumping.

#include <windows.h>

#include <functional>

#include "common/result.h"

namespace harrow {

// Dispatches the thread's messages until `done` holds. Fails when `timeout_ms` pass first, or when
// a quit request arrives (which is put back for the caller's own loop).
Result<void> pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms);

}  // namespace harrow
