#pragma once

#include <string>
#include <string_view>

namespace harrow::gtk {

// The name of the WebKit script-message channel that carries the page's texts to the host.
inline constexpr const char* ipc_channel = "harrowIpc";

// Runs before the ipc initialisation script: the page-to-host channel that script expects
// (window.chrome.webview.postMessage), built on WebKit's message handlers. Only strings pass, as
// with the channel it stands in for; anything else is dropped before it reaches the host.
inline constexpr std::string_view webview_channel_script =
    "(() => {"
    " const channel = window.webkit.messageHandlers.harrowIpc;"
    " const webview = Object.freeze({ postMessage: (message) => {"
    " if (typeof message === 'string') channel.postMessage(message); } });"
    " if (typeof window.chrome !== 'object' || window.chrome === null) window.chrome = {};"
    " Object.defineProperty(window.chrome, 'webview', { value: webview });"
    "})();";

// The built-in document as the URL the web view loads it from: in memory, unchanged, and with a
// "data:" URL so that its own navigation passes the navigation filter.
std::string document_data_url(std::string_view document);

}  // namespace harrow::gtk
