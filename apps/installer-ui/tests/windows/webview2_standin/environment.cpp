/*
 * Plays the WebView2 environment by driving Chromium over a DevTools connection. Creating a
 * controller is a chain of asynchronous commands: create a target, attach a session, set the page
 * up, then call the host's handler, with one shared ControllerCreation record carrying the state
 * from reply to reply. The environment also counts its open web views and reports the browser's
 * exit, as normal after the last view closes or as failed after browser_died. A FailSwitch given
 * at construction can turn controller creation into an error or into silence, and can supply
 * simulated process failures.
 */
#include "environment.h"

#include "controller.h"
#include "event_args.h"
#include "run_log.h"
#include "web_view.h"

#include <cstdio>

namespace standin {
namespace {

constexpr const IID* environment_iids[] = {&ids::environment, &ids::environment2, &ids::environment3,
                                           &ids::environment4, &ids::environment5};
// The two kinds raise_exited is given: normal from web_view_closed, failed from browser_died.
constexpr INT32 exit_normal = 0;
constexpr INT32 exit_failed = 1;

using ControllerHandler = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// Creation of one controller: a page target, a session on it, the page set up, then the handler.
struct ControllerCreation {
    // Weak, so a creation still waiting for a reply does not keep the environment alive; each step
    // locks it again before going on.
    WeakRef<Environment> environment;
    ComRef<ControllerHandler> handler;
    // Checked again once setup is done, because the host may destroy the window while replies are
    // outstanding.
    HWND parent = nullptr;
    std::string targetId;
    std::string session;
    // Setup commands not yet answered; the reply that brings this to zero builds the controller.
    int waiting = 0;
    bool failed = false;

    // Ends the creation with an error, once. Several setup commands are in flight together, so if
    // two of them fail, the first calls the handler and the second returns at the flag.
    void fail(HRESULT code, const std::string& why) {
        if (failed) return;
        failed = true;
        std::fprintf(stderr, "webview2 stand-in: creating the controller failed: %s\n", why.c_str());
        // An empty targetId means no target was created yet, so there is none to close; on a
        // closed connection the command is not attempted.
        if (auto env = environment.lock(); env && !targetId.empty() && env->devtools()->open()) {
            env->devtools()->send("Target.closeTarget", {{"targetId", targetId}}, "");
        }
        (void)handler->Invoke(code, nullptr);
    }
};

}  // namespace

Environment::Environment(std::shared_ptr<DevTools> devtools, FailSwitch fail)
    : ComObject(environment_iids), devtools_(std::move(devtools)), fail_(fail), processFailuresLeft_(fail.times) {
    // The sink gets a weak reference because the environment owns the connection and the
    // connection stores the sink; a strong one would be a cycle that keeps both alive.
    auto weak = weak_self(this);
    browserSink_ = devtools_->listen_browser([weak](const std::string& method, const Json&) {
        if (method != DevTools::disconnected) return;
        if (auto self = weak.lock()) {
            std::fprintf(stderr, "webview2 stand-in: the connection to Chromium was lost\n");
            self->browser_died();
        }
    });
}

Environment::~Environment() {
    // The connection is shared and may outlive this environment, so its sink has to be taken out
    // here.
    devtools_->forget_browser(browserSink_);
}

// The return value covers only what can be checked at once: the handler, a dead browser and the
// parent window. Later failures reach the host through the handler, with a null controller. The
// simulated failures come after these checks, so bad arguments are still refused directly.
HRESULT Environment::CreateCoreWebView2Controller(HWND parent, ControllerHandler* handler) {
    trace_slot(__PRETTY_FUNCTION__);
    if (handler == nullptr) return E_POINTER;
    if (dead_) return dead_browser;
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto keep = ComRef<ControllerHandler>::copy(handler);
    // Accepts the call and lets the handler go without invoking it, so the host sees a creation
    // that does not complete.
    if (fail_.kind == FailSwitch::Kind::ControllerNever) {
        return S_OK;
    }
    if (fail_.kind == FailSwitch::Kind::Controller) {
        // Posted so that the handler runs after this call has returned. The lambda copies the code
        // and holds the handler, so it does not need the environment.
        devtools_->dispatcher().post([keep, code = fail_.code] { (void)keep->Invoke(code, nullptr); });
        return S_OK;
    }
    auto creation = std::make_shared<ControllerCreation>();
    creation->environment = weak_self(this);
    creation->handler = keep;
    creation->parent = parent;
    if (!discovering_) {
        // Popups of our pages show up as new targets with our page as opener.
        discovering_ = true;
        devtools_->send("Target.setDiscoverTargets", {{"discover", true}}, "");
    }
    devtools_->send(
        "Target.createTarget", {{"url", "about:blank"}}, "", [creation](const Json* created, const std::string& error) {
            auto env = creation->environment.lock();
            if (!env) return;
            if (created == nullptr) return creation->fail(E_FAIL, "Target.createTarget: " + error);
            // Recorded before the next command, so that a failure from here on can close the
            // target.
            creation->targetId = created->value("targetId", std::string());
            write_log({{"what", "target"}, {"id", creation->targetId}});
            env->devtools()->send(
                "Target.attachToTarget", {{"targetId", creation->targetId}, {"flatten", true}}, "",
                [creation](const Json* attached, const std::string& error) {
                    auto env = creation->environment.lock();
                    if (!env) return;
                    if (attached == nullptr) return creation->fail(E_FAIL, "Target.attachToTarget: " + error);
                    creation->session = attached->value("sessionId", std::string());
                    auto view = ComRef<WebView>::adopt(
                        new WebView(ComRef<Environment>::copy(env.get()), creation->targetId, creation->session));
                    view->listen();
                    // Counted as soon as the view exists, before its controller does;
                    // web_view_closed takes it off again.
                    ++env->openWebViews_;
                    // Only a weak reference is kept, so this list does not prolong a view's life;
                    // browser_died skips entries that no longer lock.
                    env->webViews_.push_back(view->weak_self(view.get()));
                    // Everything the page needs before the host sees it; the bridge script comes first, so
                    // every script the host adds later finds window.chrome.webview.
                    const Json setup[][2] = {
                        {"Page.enable", Json::object()},
                        {"Runtime.enable", Json::object()},
                        {"Runtime.addBinding", {{"name", WebView::binding}}},
                        {"Runtime.addBinding", {{"name", WebView::drop_binding}}},
                        {"Page.addScriptToEvaluateOnNewDocument", {{"source", WebView::bridge_script()}}},
                        {"Fetch.enable",
                         {{"patterns",
                           Json::array(
                               {{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}}},
                    };
                    // Taken from the table, so adding a row needs no other change. With the six
                    // rows here, five replies return early and the sixth goes on to build the
                    // controller.
                    creation->waiting = static_cast<int>(std::size(setup));
                    for (const auto& [method, params] : setup) {
                        // All commands are sent without waiting for one another. Each callback
                        // copies the method name, as the table is gone when replies arrive, and
                        // holds the view, which keeps it alive until the controller takes it over.
                        env->devtools()->send(method.get<std::string>(), params, creation->session,
                                              [creation, view, method = method.get<std::string>()](
                                                  const Json* result, const std::string& error) {
                                                  // The handler has already been told of the failure,
                                                  // so late replies must neither count down nor build
                                                  // a controller.
                                                  if (creation->failed) return;
                                                  if (result == nullptr)
                                                      return creation->fail(E_FAIL, method + ": " + error);
                                                  if (--creation->waiting > 0) return;
                                                  // The host window went away meanwhile.
                                                  if (!IsWindow(creation->parent))
                                                      return creation->fail(E_ABORT, "the parent window is gone");
                                                  // The local reference ends with this callback, so a
                                                  // host that wants the controller must add its own
                                                  // reference inside the handler.
                                                  auto controller =
                                                      ComRef<Controller>::adopt(new Controller(view, creation->parent));
                                                  (void)creation->handler->Invoke(S_OK, controller.get());
                                              });
                    }
                });
        });
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return hand_out(L"120.0.0.0", value);
}

HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
    trace_slot(__PRETTY_FUNCTION__);
    return exited_.add(handler, token);
}

HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken token) {
    trace_slot(__PRETTY_FUNCTION__);
    return exited_.remove(token);
}

// Uses up one simulated failure per successful call: with a count of 2, the first two calls return
// true and the third returns false. On false, `kind` is left untouched.
bool Environment::take_process_failure(INT32& kind) {
    if (fail_.kind != FailSwitch::Kind::ProcessFailed || processFailuresLeft_ <= 0 || dead_) return false;
    --processFailuresLeft_;
    kind = fail_.processKind;
    return true;
}

void Environment::browser_died() {
    if (dead_) return;
    // Host handlers run below and may release the last outside reference; this one keeps the
    // object alive to the end of the method.
    auto keep = ComRef<Environment>::copy(this);
    // Iterates over a copy, so a handler that leads to a change in webViews_ cannot invalidate the
    // loop.
    auto views = webViews_;
    for (auto& weak : views) {
        if (auto view = weak.lock(); view && SUCCEEDED(view->usable())) view->browser_gone();
    }
    // Set before the exit event, so a host that tries to create a controller from that handler
    // gets dead_browser. A second browser_died call then returns at the top.
    dead_ = true;
    raise_exited(exit_failed);
}

void Environment::web_view_closed() {
    // With two views open, the first close leaves 1 and returns; the second reaches 0 and posts
    // the exit.
    if (--openWebViews_ > 0 || dead_) return;
    // Chromium is shared with the test and keeps running; for the host, the browser of this environment
    // ends once its last web view is closed, a moment later.
    auto weak = weak_self(this);
    devtools_->dispatcher().post([weak] {
        // Checked again because things may have changed since posting: a new view may be open, or
        // browser_died may have raised the failed exit already. A normal exit leaves dead_ false,
        // so the environment can still create controllers.
        if (auto self = weak.lock(); self && self->openWebViews_ == 0 && !self->dead_) self->raise_exited(exit_normal);
    });
}

void Environment::raise_exited(INT32 kind) {
    auto args = ComRef<BrowserExitedArgs>::adopt(new BrowserExitedArgs(kind, GetCurrentProcessId()));
    write_log({{"what", "browserProcessExited"}, {"kind", kind}});
    exited_.invoke(static_cast<ICoreWebView2Environment*>(this),
                   static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(args.get()));
}

}  // namespace standin
