/*
 * Plays a WebView2 web view on top of a Chromium page driven over the DevTools protocol. Host
 * calls become commands for the page's session, and DevTools events come back through on_event and
 * on_browser_event to be raised as WebView2 events. A navigation is tied together by its id, by
 * loading_ while it is under way, and by announced_, which marks an address the host has already
 * been asked about. The constructor subscribes to nothing, so listen has to be called before
 * events arrive. After close, or once the browser is dead, usable turns new work away.
 */
#include "web_view.h"

#include "data_uri.h"
#include "event_args.h"
#include "run_log.h"

#include "common/utf.h"

#include <cstdio>
#include <cwchar>

namespace standin {
namespace {

constexpr const IID* web_view_iids[] = {&ids::web_view};

// WebView2's limit for a navigate-to-string document.
constexpr std::size_t max_document = 2 * 1024 * 1024;
// COREWEBVIEW2_WEB_ERROR_STATUS: 0 unknown (also reported on success), 14 operation cancelled.
constexpr INT32 status_unknown = 0;
constexpr INT32 status_cancelled = 14;
// Used in both directions: a scheduled failure of this kind crashes the page, and the crash event
// that follows is reported to the host with the same number.
constexpr INT32 render_process_exited = 1;

std::wstring wide(const std::string& text) {
    return harrow::utf8_to_wide(text);
}

}  // namespace

// A message is encoded twice. postMessage("hi") first becomes the JSON text "hi" with its quotes,
// which is then placed as a string in an object beside the page's address; on_binding_called
// undoes both layers. undefined has no JSON form and is sent as null. The function name used here
// has to equal the one on_binding_called compares with, or each message is dropped.
const char* WebView::bridge_script() {
    // Registered before any script of the host, so the host's scripts find window.chrome.webview. The
    // message travels as JSON, so the host can tell a posted string from anything else.
    return R"js((() => {
  const binding = window.__harrowStandinPost;
  const send = (text) => (binding || window.__harrowStandinPost)(text);
  const events = new EventTarget();
  const webview = Object.freeze({
    postMessage(message) {
      const json = JSON.stringify(message);
      send(JSON.stringify({ json: json === undefined ? "null" : json, source: String(location.href) }));
    },
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events),
  });
  if (typeof window.chrome !== "object" || window.chrome === null) {
    Object.defineProperty(window, "chrome", { value: {}, writable: true, configurable: true });
  }
  Object.defineProperty(window.chrome, "webview", { value: webview, enumerable: true });
})();
)js";
}

// The connection is fetched through the environment_ member because the parameter has been moved
// from by then. environment_ therefore has to be initialised before devtools_.
WebView::WebView(ComRef<Environment> environment, std::string targetId, std::string session)
    : ComObject(web_view_iids),
      environment_(std::move(environment)),
      devtools_(environment_->devtools()),
      targetId_(std::move(targetId)),
      session_(std::move(session)),
      settings_(ComRef<Settings>::adopt(new Settings())) {}

WebView::~WebView() {
    devtools_->forget(session_);
    devtools_->forget_browser(browserSink_);
    // closed_ is shared with close, so the environment hears of the end of this view once,
    // whichever way it comes.
    if (!closed_) {
        // Released without Close: the page goes the same way.
        devtools_->send("Target.closeTarget", {{"targetId", targetId_}}, "");
        environment_->web_view_closed();
    }
}

// Two subscriptions are needed: the session reports on this page alone, while a popup is a target
// of its own and is announced at browser level. Both callbacks hold only a weak reference, so the
// connection does not keep the view alive and an event that comes after its release finds nothing
// to call.
void WebView::listen() {
    auto weak = weak_self(this);
    devtools_->listen(session_, [weak](const std::string& method, const Json& params) {
        if (auto self = weak.lock()) self->on_event(method, params);
    });
    browserSink_ = devtools_->listen_browser([weak](const std::string& method, const Json& params) {
        if (auto self = weak.lock()) self->on_browser_event(method, params);
    });
}

// The common gate for calls that need a living page. get_Settings, get_Source and the remove
// methods do not ask it and still answer after close.
HRESULT WebView::usable() const {
    if (closed_ || environment_->dead()) return dead_browser;
    return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = settings_.detach_copy();
    return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* value) {
    trace_slot(__PRETTY_FUNCTION__);
    // source_ changes when the main frame reports its new address, so right after Navigate the
    // host still reads the previous one.
    return hand_out(source_, value);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    trace_slot(__PRETTY_FUNCTION__);
    if (uri == nullptr) return E_INVALIDARG;
    if (HRESULT state = usable(); FAILED(state)) return state;
    // Only queued here. S_OK says that the request was accepted; cancelling or failure is reported
    // later through NavigationCompleted.
    start_navigation(harrow::wide_to_utf8(uri), false);
    return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
    trace_slot(__PRETTY_FUNCTION__);
    if (html == nullptr) return E_INVALIDARG;
    if (HRESULT state = usable(); FAILED(state)) return state;
    const std::string document = harrow::wide_to_utf8(html);
    // The limit counts UTF-8 bytes before base64 makes them a third longer. A document of exactly
    // 2097152 bytes passes, one byte more is refused, and a character that takes three bytes
    // counts as three.
    if (document.size() > max_document) return E_INVALIDARG;
    start_navigation(html_data_uri(document), false);
    return S_OK;
}

HRESULT WebView::Reload() {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = usable(); FAILED(state)) return state;
    write_log({{"what", "reload"}});
    // The current address is passed along for the starting event; the flag makes the page reload
    // itself instead of navigating there.
    start_navigation(harrow::wide_to_utf8(source_), true);
    return S_OK;
}

void WebView::start_navigation(std::string uri, bool reload, bool userInitiated) {
    // Never inside the host's call: the events follow through the message queue.
    auto weak = weak_self(this);
    devtools_->dispatcher().post([weak, uri = std::move(uri), reload, userInitiated] {
        auto self = weak.lock();
        // The view may have been released or closed, or the browser may have died, between the
        // call and this turn of the queue.
        if (!self || FAILED(self->usable())) return;
        // An id is used up even when the host cancels, so the starting and completed events of one
        // attempt share a number that no other attempt has.
        const UINT64 id = self->nextNavigation_++;
        if (!self->raise_starting(uri, id, userInitiated)) {
            self->raise_completed(false, status_cancelled, id);
            return;
        }
        self->loading_ = Loading{id};
        // Set before the command goes out, because the page's document request will be paused and
        // compared with it. Without it the host would get a second starting event for the same
        // navigation.
        self->announced_ = uri;
        // This reply matters only for failures. Success is reported when the page's load event
        // arrives.
        auto done = [weak, id](const Json* result, const std::string& error) {
            auto again = weak.lock();
            if (!again) return;
            const bool failed = result == nullptr || (result->contains("errorText") && !(*result)["errorText"].empty());
            // A late reply must not end a newer navigation. If number 4 fails after number 5 has
            // begun, loading_ holds 5 and the reply is ignored.
            if (failed && again->loading_ && again->loading_->id == id) {
                std::fprintf(stderr, "webview2 stand-in: navigation failed: %s\n",
                             result ? (*result)["errorText"].dump().c_str() : error.c_str());
                again->loading_.reset();
                again->raise_completed(false, status_unknown, id);
            }
        };
        if (reload) {
            self->devtools_->send("Page.reload", Json::object(), self->session_, done);
        } else {
            self->devtools_->send("Page.navigate", {{"url", uri}}, self->session_, done);
        }
    });
}

bool WebView::raise_starting(const std::string& uri, UINT64 id, bool userInitiated) {
    auto args = ComRef<NavigationStartingArgs>::adopt(new NavigationStartingArgs(wide(uri), id, userInitiated));
    navigationStarting_.invoke(static_cast<ICoreWebView2*>(this),
                               static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.get()));
    write_log({{"what", "navigationStarting"}, {"uri", uri}, {"cancel", args->cancelled()}});
    // The handlers run inside invoke and leave their decision in args, so it can be read only
    // afterwards.
    return !args->cancelled();
}

void WebView::raise_completed(bool success, INT32 status, UINT64 id) {
    auto args = ComRef<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(success, status, id));
    write_log({{"what", "navigationCompleted"}, {"success", success}, {"status", status}});
    navigationCompleted_.invoke(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.get()));
    // A planned process failure is counted from a finished navigation, and cancelled or failed
    // ones count as finished too.
    schedule_process_failure();
}

void WebView::schedule_process_failure() {
    INT32 kind = 0;
    // The pending flag is tested first, so while one failure is waiting no further one is taken
    // from the environment.
    if (failurePending_ || !environment_->take_process_failure(kind)) return;
    failurePending_ = true;
    auto weak = weak_self(this);
    devtools_->dispatcher().post_after(2000, [weak, kind] {
        auto self = weak.lock();
        if (!self || FAILED(self->usable())) return;
        self->failurePending_ = false;
        // Kind 0 is passed to the environment, since a dead browser concerns more than this view.
        // Kinds other than 0 and the renderer crash leave the page alone and raise only the event.
        if (kind == 0) {
            self->environment_->browser_died();
        } else if (kind == render_process_exited) {
            // A real renderer crash: the page dies, and Chromium's crash report raises the event.
            self->devtools_->send("Page.crash", Json::object(), self->session_);
        } else {
            self->raise_process_failed(kind);
        }
    });
}

void WebView::raise_process_failed(INT32 kind) {
    auto args = ComRef<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
    write_log({{"what", "processFailed"}, {"kind", kind}});
    processFailed_.invoke(static_cast<ICoreWebView2*>(this),
                          static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.get()));
}

void WebView::browser_gone() {
    // As a dead browser process: the page disappears and later calls fail.
    raise_process_failed(0);
    // The connection may already be gone with the browser, and then there is nobody to ask.
    // closed_ stays false, so a later close or release still reports to the environment.
    if (devtools_->open()) {
        devtools_->send("Target.closeTarget", {{"targetId", targetId_}}, "");
    }
}

void WebView::on_event(const std::string& method, const Json& params) {
    // The subscription lasts until the destructor, so events can still come in after close.
    if (closed_) return;
    if (method == "Fetch.requestPaused") {
        on_request_paused(params);
    } else if (method == "Runtime.bindingCalled") {
        on_binding_called(params);
    } else if (method == "Page.frameNavigated") {
        const Json& frame = params.value("frame", Json::object());
        // Frames inside the page have a parent. Only the main frame may change the source or count
        // as a navigation of the view.
        if (frame.contains("parentId")) return;
        source_ = wide(frame.value("url", std::string()));
        if (!loading_) {
            // A navigation that was not seen starting (the page moving itself to a URL no request goes out for).
            loading_ = Loading{nextNavigation_++};
        }
        // Chromium shows an error page in place of an address it cannot reach, and that page fires
        // a load event as well. The mark makes that event report a failure instead of a success.
        if (frame.contains("unreachableUrl")) {
            loading_->failed = true;
        }
    } else if (method == "Page.loadEventFired") {
        // Taken out before the event is raised, so handlers run with no navigation under way. A
        // load event without a navigation in loading_ raises nothing.
        if (loading_) {
            const Loading done = *loading_;
            loading_.reset();
            raise_completed(!done.failed, status_unknown, done.id);
        }
    } else if (method == "Page.windowOpen") {
        on_window_open(params);
    } else if (method == "Inspector.targetCrashed") {
        // A crashed page will not fire its load event, so the navigation is dropped without a
        // completed event and the failure is reported instead.
        loading_.reset();
        raise_process_failed(render_process_exited);
    }
}

void WebView::on_browser_event(const std::string& method, const Json& params) {
    if (closed_) return;
    if (method == "Target.targetCreated") {
        on_target_created(params);
    }
}

// A paused request waits until it is answered, so each path through here ends in continue or fail.
// The main frame is recognised by its id, which in Chromium equals the id of the page's target.
void WebView::on_request_paused(const Json& params) {
    const std::string requestId = params.value("requestId", std::string());
    const std::string url = params.value("request", Json::object()).value("url", std::string());
    const bool main_frame = params.value("frameId", std::string()) == targetId_;
    if (!main_frame || params.value("resourceType", std::string()) != "Document" || url == announced_) {
        // The announcement is good for one request. If the page later goes to the same address by
        // itself, the host is asked again.
        if (url == announced_) announced_.clear();
        devtools_->send("Fetch.continueRequest", {{"requestId", requestId}}, session_);
        return;
    }
    // The page navigating itself: the host decides, and only what it allows goes out.
    const UINT64 id = nextNavigation_++;
    if (raise_starting(url, id, true)) {
        loading_ = Loading{id};
        devtools_->send("Fetch.continueRequest", {{"requestId", requestId}}, session_);
    } else {
        // Failing the request leaves the page where it was. The completed event then carries the
        // same id as the starting event the host has just cancelled.
        devtools_->send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}}, session_);
        raise_completed(false, status_cancelled, id);
    }
}

void WebView::on_binding_called(const Json& params) {
    // A drop delivers the bare address as its payload, without the JSON wrapping used for
    // messages. It is treated as a navigation started by the user.
    if (params.value("name", std::string()) == drop_binding) {
        start_navigation(params.value("payload", std::string()), false, true);
        return;
    }
    if (params.value("name", std::string()) != binding) return;
    // Scripts in the page can call the binding directly with any text. Parsing with exceptions
    // switched off gives a discarded value on bad input, and anything without a string under
    // "json" is ignored.
    const Json payload = Json::parse(params.value("payload", std::string()), nullptr, false);
    if (payload.is_discarded() || !payload.is_object() || !payload.contains("json") || !payload["json"].is_string()) {
        return;
    }
    // Asked for each message as it arrives, so a change of the setting applies from the next one
    // on.
    if (!settings_->web_messages_enabled()) return;
    const std::string json = payload["json"].get<std::string>();
    const Json message = Json::parse(json, nullptr, false);
    std::optional<std::wstring> text;
    // Only a posted string gets a text form: "hi" gives hi without quotes, while {a: 1} leaves
    // text empty and is available as JSON alone.
    if (!message.is_discarded() && message.is_string()) {
        text = wide(message.get<std::string>());
    }
    write_log({{"what", "webMessage"}, {"string", text.has_value()}});
    auto args = ComRef<WebMessageArgs>::adopt(
        new WebMessageArgs(wide(payload.value("source", std::string())), wide(json), std::move(text)));
    webMessage_.invoke(static_cast<ICoreWebView2*>(this),
                       static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
}

void WebView::on_window_open(const Json& params) {
    const std::string uri = params.value("url", std::string());
    auto args = ComRef<NewWindowArgs>::adopt(new NewWindowArgs(wide(uri), params.value("userGesture", false)));
    newWindow_.invoke(static_cast<ICoreWebView2*>(this),
                      static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.get()));
    write_log({{"what", "newWindowRequested"}, {"uri", uri}, {"handled", args->handled()}});
    // The host's decision and the new target arrive as separate events on separate subscriptions.
    // Each is queued, and whichever comes second completes the pair.
    popupDecisions_.push_back(args->handled());
    settle_popups();
}

void WebView::on_target_created(const Json& params) {
    const Json& info = params.value("targetInfo", Json::object());
    // Other views share the browser-level events, so only pages opened by this one are taken. A
    // foreign target in the queue would be matched with the wrong decision.
    if (info.value("openerId", std::string()) != targetId_ || info.value("type", std::string()) != "page") return;
    popupTargets_.push_back(info.value("targetId", std::string()));
    settle_popups();
}

void WebView::settle_popups() {
    // First decision goes with first target, which relies on both kinds of event keeping the order
    // of the popups. With decisions handled, unhandled and only target A present, A is closed and
    // the second decision waits for its target.
    while (!popupDecisions_.empty() && !popupTargets_.empty()) {
        const bool handled = popupDecisions_.front();
        const std::string target = popupTargets_.front();
        popupDecisions_.pop_front();
        popupTargets_.pop_front();
        // Handled without a new web view: nothing opens. Unhandled: the browser's own popup stays, as
        // WebView2 would open a window of its own.
        if (handled) devtools_->send("Target.closeTarget", {{"targetId", target}}, "");
    }
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    trace_slot(__PRETTY_FUNCTION__);
    if (script == nullptr) return E_INVALIDARG;
    if (HRESULT state = usable(); FAILED(state)) return state;
    write_log({{"what", "documentScript"}, {"length", std::wcslen(script)}});
    // The reply comes after this method has returned, so the callback holds its own reference to
    // the handler. The host may pass no handler, which is tested when the reply arrives.
    auto keep = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::copy(handler);
    devtools_->send("Page.addScriptToEvaluateOnNewDocument", {{"source", harrow::wide_to_utf8(script)}}, session_,
                    [keep](const Json* result, const std::string&) {
                        if (!keep) return;
                        if (result == nullptr) {
                            (void)keep->Invoke(E_FAIL, nullptr);
                            return;
                        }
                        // The text lives only for the length of the call below, so a handler that
                        // wants the id for RemoveScriptToExecuteOnDocumentCreated has to copy it.
                        const std::wstring id = wide(result->value("identifier", std::string()));
                        (void)keep->Invoke(S_OK, id.c_str());
                    });
    return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    trace_slot(__PRETTY_FUNCTION__);
    if (id == nullptr) return E_INVALIDARG;
    if (HRESULT state = usable(); FAILED(state)) return state;
    // No reply is looked at, so S_OK does not say whether such a script was registered.
    devtools_->send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", harrow::wide_to_utf8(id)}}, session_);
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    trace_slot(__PRETTY_FUNCTION__);
    if (script == nullptr) return E_INVALIDARG;
    if (HRESULT state = usable(); FAILED(state)) return state;
    write_log({{"what", "executeScript"}, {"length", std::wcslen(script)}});
    auto keep = ComRef<ICoreWebView2ExecuteScriptCompletedHandler>::copy(handler);
    // Captured by itself instead of through the view, so the callback can ask about the connection
    // even if the view has been released meanwhile.
    auto devtools = devtools_;
    devtools_->send("Runtime.evaluate", {{"expression", harrow::wide_to_utf8(script)}, {"returnByValue", true}},
                    session_, [keep, devtools](const Json* result, const std::string&) {
                        if (!keep) return;
                        // As WebView2: undefined, an exception or a value that cannot be serialised all give "null".
                        std::string json = "null";
                        HRESULT code = S_OK;
                        if (result == nullptr) {
                            // A failed command on a living connection counts as a script without a
                            // result: S_OK and "null". Only a lost connection is reported as an
                            // error.
                            code = devtools->open() ? S_OK : E_FAIL;
                        } else if (!result->contains("exceptionDetails")) {
                            const Json& value = result->value("result", Json::object());
                            // An undefined result comes without a value and keeps "null".
                            // Otherwise the host gets JSON text: 1 + 1 gives 2, and the string a
                            // arrives with its quotes. Invalid UTF-8 is replaced, as dump would
                            // otherwise throw.
                            if (value.contains("value"))
                                json = value["value"].dump(-1, ' ', false, Json::error_handler_t::replace);
                        }
                        const std::wstring text = wide(json);
                        (void)keep->Invoke(code, text.c_str());
                    });
    return S_OK;
}

void WebView::set_viewport(LONG width, LONG height) {
    // Chromium reads a zero size as "no override"; a minimised window keeps the last size instead.
    if (width <= 0 || height <= 0 || FAILED(usable())) return;
    // With a scale factor of 1, one pixel of the given size is one CSS pixel in the page.
    devtools_->send("Emulation.setDeviceMetricsOverride",
                    {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, session_);
}

void WebView::set_background(COREWEBVIEW2_COLOR color) {
    if (FAILED(usable())) return;
    // The colour channels stay at 0 to 255, but the protocol wants alpha from 0 to 1, so 128
    // becomes about 0.5. Dividing by the integer 255 would turn every value below 255 into 0.
    devtools_->send("Emulation.setDefaultBackgroundColorOverride",
                    {{"color", {{"r", color.R}, {"g", color.G}, {"b", color.B}, {"a", color.A / 255.0}}}}, session_);
}

void WebView::close() {
    if (closed_) return;
    // Set before the handlers are dropped: letting them go can run host code, and a second close
    // from there must return at once.
    closed_ = true;
    // Close drops every handler, which breaks the host's reference cycles.
    navigationStarting_.clear();
    navigationCompleted_.clear();
    processFailed_.clear();
    webMessage_.clear();
    newWindow_.clear();
    if (devtools_->open()) {
        devtools_->send("Target.closeTarget", {{"targetId", targetId_}}, "");
    }
    environment_->web_view_closed();
}

// Writes the add and remove pair of one event around its handler list. Adding needs a living view,
// while removing does not, so a host can still take back its tokens while it shuts down.
// __PRETTY_FUNCTION__ is expanded inside each generated method and therefore names that method in
// the trace.
#define STANDIN_EVENT(Name, list, Handler)                                         \
    HRESULT WebView::add_##Name(Handler* handler, EventRegistrationToken* token) { \
        trace_slot(__PRETTY_FUNCTION__);                                           \
        if (HRESULT state = usable(); FAILED(state)) return state;                 \
        return list.add(handler, token);                                           \
    }                                                                              \
    HRESULT WebView::remove_##Name(EventRegistrationToken token) {                 \
        trace_slot(__PRETTY_FUNCTION__);                                           \
        return list.remove(token);                                                 \
    }

STANDIN_EVENT(NavigationStarting, navigationStarting_, ICoreWebView2NavigationStartingEventHandler)
STANDIN_EVENT(NavigationCompleted, navigationCompleted_, ICoreWebView2NavigationCompletedEventHandler)
STANDIN_EVENT(ProcessFailed, processFailed_, ICoreWebView2ProcessFailedEventHandler)
STANDIN_EVENT(WebMessageReceived, webMessage_, ICoreWebView2WebMessageReceivedEventHandler)
STANDIN_EVENT(NewWindowRequested, newWindow_, ICoreWebView2NewWindowRequestedEventHandler)
#undef STANDIN_EVENT

}  // namespace standin
