#pragma once

#include <string>
#include <string_view>

namespace harrow {

// Runs before any script of a document: a read-only window.ipc whose only method hands a text to
// the web view's own page-to-host channel.
inline constexpr std::string_view ipc_init_script =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
    "window.chrome.webview.postMessage(s) }) });";

// The script that hands one event to the page; the guard makes it a no-op while the page has not
// defined its receiver yet.
std::string bridge_script(std::string_view event_json);

}  // namespace harrow
