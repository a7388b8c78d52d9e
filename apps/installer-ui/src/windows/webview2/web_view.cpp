// The WebView2 web view (Win32: ole32 for COM; the runtime's own client DLL for the rest).
#include "windows/webview2/web_view.h"

#include <functional>
#include <string>

#include "common/utf.h"
#include "windows/webview2/com_handler.h"
#include "windows/webview2/hresult_text.h"
#include "windows/webview2/message_pump.h"
#include "windows/webview2/webview2_runtime.h"

namespace harrow {
namespace {

using namespace webview2;

constexpr Color page_background{255, 22, 24, 28};

// What the asynchronous steps hand back. Shared with the handlers, which the runtime may still call
// after a timeout has ended the wait.
struct Pending {
    bool done = false;
    HRESULT result = E_PENDING;
    ComRef<ICoreWebView2Environment> environment;
    ComRef<ICoreWebView2Controller> controller;
};

// The page's navigations: the filter, and how the first load ended (its first NavigationCompleted,
// or a process of the runtime that ended before it).
struct PageLoad {
    NavigationFilter filter;
    bool done = false;
    bool loaded = false;
    std::int32_t status = 0;
    std::optional<std::string> failure;
};

std::string environment_error(HRESULT code) {
    if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        return webview2_not_installed;
    }
    if (code == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)) {
        return "the WebView2 runtime has been uninstalled (" + describe_hresult(code) + ")";
    }
    return "creating the WebView2 environment failed: " + describe_hresult(code);
}

Result<void> wait_for(const std::function<bool()>& done, const char* step, DWORD timeout_ms) {
    if (auto waited = pump_messages_until(done, timeout_ms); !waited) {
        return fail(std::string(step) + ": " + waited.error());
    }
    return {};
}

Result<void> check(HRESULT code, const char* step) {
    if (FAILED(code)) {
        return fail(std::string(step) + " failed: " + describe_hresult(code));
    }
    return {};
}

// The result of adding an event handler: on success its token is kept for the removal.
Result<void> registered(HRESULT code, const EventRegistrationToken& added, std::optional<EventRegistrationToken>& token,
                        const char* step) {
    if (auto result = check(code, step); !result) {
        return result;
    }
    token = added;
    return {};
}

}  // namespace

struct WebView::BrowserExit {
    bool exited = false;
};

Result<void> WebView::start(HWND parent, const WebViewSetup& setup, UINT process_failed_message,
                            DWORD step_timeout_ms) {
    // Single-threaded apartment: the runtime delivers every callback through this thread's loop.
    if (HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com)) {
        return fail("initialising COM failed: " + describe_hresult(com));
    }

    auto pending = std::make_shared<Pending>();
    auto answered = [&pending] { return pending->done; };
    auto environment_done = EnvironmentCompleted::make([pending](HRESULT code, ICoreWebView2Environment* created) {
        pending->result = code;
        // The runtime's loader hands on whatever it created only after asking it for this
        // interface; we do the same.
        if (SUCCEEDED(code) && created != nullptr) {
            pending->environment = ComRef<ICoreWebView2Environment>::copy(created).query<ICoreWebView2Environment>(
                IID_ICoreWebView2Environment);
        }
        pending->done = true;
        return S_OK;
    });
    const std::wstring data_folder = setup.dataFolder.native();
    if (HRESULT started = create_environment_(true, 0, data_folder.c_str(), nullptr, environment_done.get());
        FAILED(started)) {
        return fail(environment_error(started));
    }
    if (auto waited = wait_for(answered, "creating the WebView2 environment", step_timeout_ms); !waited) {
        return waited;
    }
    if (FAILED(pending->result) || !pending->environment) {
        return fail(environment_error(FAILED(pending->result) ? pending->result : E_NOINTERFACE));
    }
    environment_ = std::move(pending->environment);

    // The browser keeps files in the data folder open until it has ended; this says when. Older
    // runtimes cannot tell, and the end of the run then does not wait.
    // Not make_shared: for a type outside this file, mingw's g++ 12 then emits a strong copy of
    // type_info's operator== that clashes with libstdc++'s own at link time.
    browser_exit_ = std::shared_ptr<BrowserExit>(new BrowserExit());
    environment5_ = environment_.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5);
    if (environment5_) {
        auto on_exit = BrowserProcessExited::make(
            [exit = browser_exit_](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                exit->exited = true;
                return S_OK;
            });
        EventRegistrationToken token{};
        (void)registered(environment5_->add_BrowserProcessExited(on_exit.get(), &token), token, browser_exit_token_,
                         "watching the browser process");
    }

    pending = std::make_shared<Pending>();
    auto controller_done = ControllerCompleted::make([pending](HRESULT code, ICoreWebView2Controller* created) {
        pending->result = code;
        pending->controller = ComRef<ICoreWebView2Controller>::copy(created);
        pending->done = true;
        return S_OK;
    });
    if (auto started = check(environment_->CreateCoreWebView2Controller(parent, controller_done.get()),
                             "creating the WebView2 controller");
        !started) {
        return started;
    }
    if (auto waited = wait_for(answered, "creating the WebView2 controller", step_timeout_ms); !waited) {
        return waited;
    }
    if (FAILED(pending->result) || !pending->controller) {
        return fail("creating the WebView2 controller failed: " +
                    describe_hresult(FAILED(pending->result) ? pending->result : E_POINTER));
    }
    controller_ = std::move(pending->controller);
    if (auto got = check(controller_->get_CoreWebView2(view_.put()), "getting the web view"); !got) {
        return got;
    }

    // Drawn before the page paints and wherever it leaves the background open. Runtimes older than
    // build 774 lack the interface and keep their default.
    if (auto controller2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
        if (auto set = check(controller2->put_DefaultBackgroundColor(page_background), "setting the background");
            !set) {
            return set;
        }
    }
    ComRef<ICoreWebView2Settings> settings;
    if (auto got = check(view_->get_Settings(settings.put()), "reading the web view settings"); !got) {
        return got;
    }
    if (auto set = check(settings->put_AreDevToolsEnabled(FALSE), "turning off the developer tools"); !set) {
        return set;
    }
    fit_to(parent);
    if (auto shown = check(controller_->put_IsVisible(TRUE), "showing the web view"); !shown) {
        return shown;
    }

    // The main frame stays on the built-in page: every other navigation is cancelled.
    auto page = std::make_shared<PageLoad>();
    auto on_navigation =
        NavigationStarting::make([page](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            const bool allowed = SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr && page->filter.allow(uri);
            CoTaskMemFree(uri);
            return allowed ? S_OK : args->put_Cancel(TRUE);
        });
    // Handled without a new window: nothing opens, neither a popup nor a runtime-owned window.
    auto on_new_window = NewWindowRequested::make(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    // Only strings reach the host; anything else the page posts fails TryGetWebMessageAsString.
    auto on_message = WebMessageReceived::make(
        [deliver = setup.onMessage](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR text = nullptr;
            if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text != nullptr && deliver) {
                const std::string utf8 = wide_to_utf8(text);
                CoTaskMemFree(text);
                deliver(utf8);
                return S_OK;
            }
            CoTaskMemFree(text);
            return S_OK;
        });
    // Only the first completion counts: a page that did not load would leave an empty frameless
    // window that nobody can close.
    auto on_completed =
        NavigationCompleted::make([page](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            if (page->done) {
                return S_OK;
            }
            BOOL success = FALSE;
            std::int32_t status = 0;
            (void)args->get_IsSuccess(&success);
            (void)args->get_WebErrorStatus(&status);
            page->loaded = success != FALSE;
            page->status = status;
            page->done = true;
            return S_OK;
        });
    auto on_process_failed = ProcessFailed::make(
        [page, parent, process_failed_message](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            ProcessFailedKind kind{};
            if (FAILED(args->get_ProcessFailedKind(&kind))) {
                return S_OK;
            }
            if (!page->done) {
                if (auto text = load_breaking_failure_text(kind)) {
                    page->failure = std::move(text);
                    page->done = true;
                    return S_OK;
                }
            }
            PostMessageW(parent, process_failed_message, static_cast<WPARAM>(static_cast<std::uint32_t>(kind)), 0);
            return S_OK;
        });
    auto& view = view_;
    EventRegistrationToken token{};
    if (auto added = registered(view->add_NavigationStarting(on_navigation.get(), &token), token, navigation_token_,
                                "adding the navigation filter");
        !added) {
        return added;
    }
    if (auto added = registered(view->add_NewWindowRequested(on_new_window.get(), &token), token, new_window_token_,
                                "adding the new-window filter");
        !added) {
        return added;
    }
    if (auto added = registered(view->add_WebMessageReceived(on_message.get(), &token), token, message_token_,
                                "adding the page message handler");
        !added) {
        return added;
    }
    if (auto added = registered(view->add_NavigationCompleted(on_completed.get(), &token), token,
                                navigation_completed_token_, "watching the page load");
        !added) {
        return added;
    }
    if (auto added = registered(view->add_ProcessFailed(on_process_failed.get(), &token), token, process_failed_token_,
                                "watching the web view's processes");
        !added) {
        return added;
    }

    // Registration is asynchronous: the scripts are only sure to run once both completions are in,
    // so the page is loaded after that.
    for (std::string_view script : {setup.ipcScript, std::string_view(setup.bootScript)}) {
        pending = std::make_shared<Pending>();
        auto script_added = ScriptAdded::make([pending](HRESULT code, LPCWSTR) {
            pending->result = code;
            pending->done = true;
            return S_OK;
        });
        const std::wstring text = utf8_to_wide(script);
        if (auto added = check(view->AddScriptToExecuteOnDocumentCreated(text.c_str(), script_added.get()),
                               "adding an initialisation script");
            !added) {
            return added;
        }
        if (auto waited = wait_for(answered, "adding an initialisation script", step_timeout_ms); !waited) {
            return waited;
        }
        if (auto added = check(pending->result, "adding an initialisation script"); !added) {
            return added;
        }
    }

    document_ = utf8_to_wide(setup.document);
    page->filter.arm();
    if (auto loaded = check(view->NavigateToString(document_.c_str()), "loading the installer page"); !loaded) {
        return loaded;
    }
    if (auto waited = wait_for([&page] { return page->done; }, "loading the installer page", step_timeout_ms);
        !waited) {
        return waited;
    }
    if (page->failure) {
        return fail("loading the installer page failed: " + *page->failure);
    }
    if (!page->loaded) {
        return fail("loading the installer page failed: " + web_error_status_text(page->status));
    }
    return {};
}

WebView::~WebView() {
    release();
}

void WebView::evaluate_script(std::string_view script) {
    if (view_) {
        const std::wstring text = utf8_to_wide(script);
        (void)view_->ExecuteScript(text.c_str(), nullptr);
    }
}

void WebView::fit_to(HWND parent) {
    RECT client{};
    if (controller_ && GetClientRect(parent, &client)) {
        // Raw physical pixels of the parent's client area: the process is per-monitor aware.
        (void)controller_->put_Bounds(client);
    }
}

void WebView::set_visible(bool visible) {
    if (controller_) {
        (void)controller_->put_IsVisible(visible ? TRUE : FALSE);
    }
}

void WebView::focus() {
    if (controller_) {
        (void)controller_->MoveFocus(MoveFocusProgrammatic);
    }
}

void WebView::notify_moved() {
    if (controller_) {
        (void)controller_->NotifyParentWindowPositionChanged();
    }
}

void WebView::reload_page() {
    // The same text gives the same URI, which the navigation filter lets through.
    if (view_ && !document_.empty()) {
        (void)view_->NavigateToString(document_.c_str());
    }
}

void WebView::release() {
    if (view_) {
        if (navigation_token_) {
            (void)view_->remove_NavigationStarting(*navigation_token_);
        }
        if (new_window_token_) {
            (void)view_->remove_NewWindowRequested(*new_window_token_);
        }
        if (message_token_) {
            (void)view_->remove_WebMessageReceived(*message_token_);
        }
        if (navigation_completed_token_) {
            (void)view_->remove_NavigationCompleted(*navigation_completed_token_);
        }
        if (process_failed_token_) {
            (void)view_->remove_ProcessFailed(*process_failed_token_);
        }
    }
    navigation_token_ = new_window_token_ = message_token_ = navigation_completed_token_ = process_failed_token_ =
        std::nullopt;
    if (controller_) {
        // Drops the runtime's references to our handlers and shuts the browser down.
        (void)controller_->Close();
    }
    view_.reset();
    controller_.reset();
    // The browser-exit handler stays with the runtime, which calls it once the browser has ended
    // and drops it with the environment; our references go now, so that nothing of ours keeps the
    // browser running.
    environment5_.reset();
    environment_.reset();
}

void WebView::wait_for_browser_exit(ULONGLONG deadline) {
    if (!browser_exit_token_ || !browser_exit_) {
        return;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
        return;
    }
    (void)pump_messages_until([exit = browser_exit_] { return exit->exited; }, static_cast<DWORD>(deadline - now));
}

}  // namespace harrow
