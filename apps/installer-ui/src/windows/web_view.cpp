// The WebView2 web view (Win32: ole32 for COM; the runtime's own client DLL for the rest).
#include "windows/web_view.h"

#include <string>

#include "common/utf.h"
#include "windows/com_handler.h"
#include "windows/hresult_text.h"
#include "windows/message_pump.h"
#include "windows/webview2_runtime.h"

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

std::string environment_error(HRESULT code) {
    if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        return webview2_not_installed;
    }
    if (code == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)) {
        return "the WebView2 runtime has been uninstalled (" + describe_hresult(code) + ")";
    }
    return "creating the WebView2 environment failed: " + describe_hresult(code);
}

// A cold runtime start can take several seconds; a runtime that never answers must not leave an
// invisible process behind.
Result<void> wait_for(const std::shared_ptr<Pending>& pending, const char* step, DWORD timeout_ms) {
    if (auto waited = pump_messages_until([&] { return pending->done; }, timeout_ms); !waited) {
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

// The page's navigations, shared with the handlers.
struct PageLoad {
    NavigationFilter filter;
};

}  // namespace

Result<std::unique_ptr<WebView>> WebView::create(HWND parent, const WebViewSetup& setup, DWORD step_timeout_ms) {
    // Single-threaded apartment: the runtime delivers every callback through this thread's loop.
    if (HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com)) {
        return fail("initialising COM failed: " + describe_hresult(com));
    }
    auto create_environment = load_webview2_runtime();
    if (!create_environment) {
        return fail(create_environment.error());
    }
    std::unique_ptr<WebView> web_view(new WebView());

    auto pending = std::make_shared<Pending>();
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
    if (HRESULT started = (*create_environment)(true, 0, data_folder.c_str(), nullptr, environment_done.get());
        FAILED(started)) {
        return fail(environment_error(started));
    }
    if (auto waited = wait_for(pending, "creating the WebView2 environment", step_timeout_ms); !waited) {
        return fail(waited.error());
    }
    if (FAILED(pending->result) || !pending->environment) {
        return fail(environment_error(FAILED(pending->result) ? pending->result : E_NOINTERFACE));
    }
    web_view->environment_ = std::move(pending->environment);

    pending = std::make_shared<Pending>();
    auto controller_done = ControllerCompleted::make([pending](HRESULT code, ICoreWebView2Controller* created) {
        pending->result = code;
        pending->controller = ComRef<ICoreWebView2Controller>::copy(created);
        pending->done = true;
        return S_OK;
    });
    if (auto started = check(web_view->environment_->CreateCoreWebView2Controller(parent, controller_done.get()),
                             "creating the WebView2 controller");
        !started) {
        return fail(started.error());
    }
    if (auto waited = wait_for(pending, "creating the WebView2 controller", step_timeout_ms); !waited) {
        return fail(waited.error());
    }
    if (FAILED(pending->result) || !pending->controller) {
        return fail("creating the WebView2 controller failed: " +
                    describe_hresult(FAILED(pending->result) ? pending->result : E_POINTER));
    }
    web_view->controller_ = std::move(pending->controller);
    auto& controller = web_view->controller_;
    auto& view = web_view->view_;
    if (auto got = check(controller->get_CoreWebView2(view.put()), "getting the web view"); !got) {
        return fail(got.error());
    }

    // Drawn before the page paints and wherever it leaves the background open. Runtimes older than
    // build 774 lack the interface and keep their default.
    if (auto controller2 = controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
        if (auto set = check(controller2->put_DefaultBackgroundColor(page_background), "setting the background");
            !set) {
            return fail(set.error());
        }
    }
    ComRef<ICoreWebView2Settings> settings;
    if (auto got = check(view->get_Settings(settings.put()), "reading the web view settings"); !got) {
        return fail(got.error());
    }
    if (auto set = check(settings->put_AreDevToolsEnabled(FALSE), "turning off the developer tools"); !set) {
        return fail(set.error());
    }
    web_view->fit_to(parent);
    if (auto shown = check(controller->put_IsVisible(TRUE), "showing the web view"); !shown) {
        return fail(shown.error());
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
    if (auto added = check(view->add_NavigationStarting(on_navigation.get(), &web_view->navigation_token_),
                           "adding the navigation filter");
        !added) {
        return fail(added.error());
    }
    if (auto added = check(view->add_NewWindowRequested(on_new_window.get(), &web_view->new_window_token_),
                           "adding the new-window filter");
        !added) {
        return fail(added.error());
    }
    if (auto added = check(view->add_WebMessageReceived(on_message.get(), &web_view->message_token_),
                           "adding the page message handler");
        !added) {
        return fail(added.error());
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
            return fail(added.error());
        }
        if (auto waited = wait_for(pending, "adding an initialisation script", step_timeout_ms); !waited) {
            return fail(waited.error());
        }
        if (auto added = check(pending->result, "adding an initialisation script"); !added) {
            return fail(added.error());
        }
    }
    const std::wstring document = utf8_to_wide(setup.document);
    page->filter.arm();
    if (auto loaded = check(view->NavigateToString(document.c_str()), "loading the installer page"); !loaded) {
        return fail(loaded.error());
    }
    return web_view;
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

void WebView::release() {
    if (view_) {
        (void)view_->remove_NavigationStarting(navigation_token_);
        (void)view_->remove_NewWindowRequested(new_window_token_);
        (void)view_->remove_WebMessageReceived(message_token_);
    }
    if (controller_) {
        // Drops the runtime's references to our handlers and shuts the browser down.
        (void)controller_->Close();
    }
    view_.reset();
    controller_.reset();
    environment_.reset();
}

}  // namespace harrow
