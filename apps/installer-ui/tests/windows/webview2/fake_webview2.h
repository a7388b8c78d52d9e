/*
 * Gives a test the chain of COM objects a program gets from WebView2: create_environment hands
 * over an Environment, which makes a Controller, which owns a WebView. The test sets switches in
 * Runtime, points current_runtime at it and pumps messages; the objects read the switches and
 * write what they saw into the same Runtime. Posted functions hold references to the objects they
 * use, so a release by the program cannot destroy one before its callback runs. Runtime must
 * outlive the objects, which keep a plain reference to it.
 */
#pragma once

// A small in-process stand-in for the WebView2 runtime, enough to drive the program's web view
// through start-up, navigation, failures and shutdown without a browser (Win32: user32 for the
// message-only window that delivers the callbacks). As the runtime does, it calls every completion
// and event handler later, through the thread's message loop, never inside the call that started
// it. It counts its live objects so that a test sees a reference the program forgot to release.
// A test makes one Runtime, which the exported creation function below uses.

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_webview2_stubs.h"
#include "host/shell.h"
#include "windows/webview2/com_ids.h"

namespace harrow::webview2::fake {

// Goes up in Object's constructor and down in its destructor. Compare it only after pending
// callbacks have run, since posted functions hold references too.
inline std::atomic<int> live_objects{0};

// IUnknown for a stub, answering the ids it is given.
template <class Stub>
class Object : public Stub {
public:
    explicit Object(std::vector<IID> ids) : ids_(std::move(ids)) { ++live_objects; }
    // Virtual so that a delete through a base pointer also destroys the subclass's strings and
    // Refs.
    virtual ~Object() { --live_objects; }

    // Hands out the same pointer for each id, which works because a stub's interfaces form one
    // chain of single inheritance. An unknown id leaves null in out, and a reference is added only
    // on success.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, com_ids::unknown)) {
            *out = static_cast<Stub*>(this);
        }
        for (const IID& id : ids_) {
            if (IsEqualIID(iid, id)) {
                *out = static_cast<Stub*>(this);
            }
        }
        if (*out == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied because the member is gone after delete this.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::vector<IID> ids_;
    std::atomic<ULONG> references_{1};
};

// Runs functions later on this thread, through its message loop.
class Later {
public:
    // Registering the class a second time in one process fails, but the first registration still
    // serves, so the window is made all the same. The window belongs to the thread that makes this
    // object, and that thread must dispatch messages for the functions to run.
    Later() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"HarrowFakeWebView2";
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, L"HarrowFakeWebView2", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    Later(const Later&) = delete;
    Later& operator=(const Later&) = delete;
    ~Later() { DestroyWindow(window_); }
    // A window message carries only integers, so the function moves to the heap and its address
    // travels in lparam. Messages posted to one window arrive in posting order, so callbacks keep
    // the order of the calls that started them.
    void post(std::function<void()> function) {
        PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(function))));
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_APP) {
            // Takes ownership back from post. The function is freed after the call, and with it
            // the references it captured, which may be the last ones to an object.
            std::unique_ptr<std::function<void()>> function(reinterpret_cast<std::function<void()>*>(lparam));
            (*function)();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    HWND window_ = nullptr;
};

// A counted reference, copyable so that callbacks can carry it. (Not std::shared_ptr with a
// deleter: with mingw's g++ 12 that makes the test clash with libstdc++'s type_info at link time.)
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref& other) : pointer_(other.pointer_) { add(); }
    // The argument is already a counted copy; after the swap it carries the old pointer away and
    // releases it.
    Ref& operator=(Ref other) {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Ref() { reset(); }
    void reset() {
        // The member is cleared before Release, so code that runs inside Release finds this Ref
        // empty.
        if (pointer_ != nullptr) {
            std::exchange(pointer_, nullptr)->Release();
        }
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // Adds a reference of its own.
    static Ref hold(T* pointer) {
        Ref ref;
        ref.pointer_ = pointer;
        ref.add();
        return ref;
    }
    // Takes over the reference a new object starts with.
    static Ref adopt(T* pointer) {
        Ref ref;
        ref.pointer_ = pointer;
        return ref;
    }

private:
    void add() {
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
    }
    T* pointer_ = nullptr;
};

template <class T>
Ref<T> hold(T* pointer) {
    return Ref<T>::hold(pointer);
}

// For a pointer straight from new, whose count is 1: adopt leaves it at 1, and the end of the Ref
// deletes the object. With hold the count would become 2 and the object would outlive the Ref.
template <class T>
Ref<T> adopt(T* pointer) {
    return Ref<T>::adopt(pointer);
}

// The receiver of a COM string frees it with CoTaskMemFree, so it has to come from CoTaskMemAlloc.
// The extra character is the terminating null: "abc" takes 4 wide characters, 8 bytes.
inline LPWSTR task_string(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

// Carries the handler's decision back to WebView::navigate, which reads it as soon as Invoke
// returns; a cancel set after that has no effect.
class NavigationStartingArgs : public Object<StubNavigationStartingEventArgs> {
public:
    explicit NavigationStartingArgs(std::wstring uri)
        : Object({IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = task_string(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

private:
    std::wstring uri_;
    bool cancel_ = false;
};

class NavigationCompletedArgs : public Object<StubNavigationCompletedEventArgs> {
public:
    NavigationCompletedArgs(bool success, std::int32_t status)
        : Object({IID_ICoreWebView2NavigationCompletedEventArgs}), success_(success), status_(status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        *value = success_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(std::int32_t* value) override {
        *value = status_;
        return S_OK;
    }

private:
    bool success_;
    std::int32_t status_;
};

class ProcessFailedArgs : public Object<StubProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(std::int32_t kind) : Object({IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
        *kind = static_cast<ProcessFailedKind>(kind_);
        return S_OK;
    }

private:
    std::int32_t kind_;
};

class BrowserExitedArgs : public Object<StubBrowserProcessExitedEventArgs> {
public:
    BrowserExitedArgs() : Object({IID_ICoreWebView2BrowserProcessExitedEventArgs}) {}
};

class Settings : public Object<StubSettings> {
public:
    Settings() : Object({IID_ICoreWebView2Settings}) {}
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return S_OK; }
};

// What the fake runtime does, and what it saw. One per test.
struct Runtime {
    // Set before the start.
    bool environmentAnswers = true;
    // Read once, when the Environment is made; false takes ICoreWebView2Environment5 out of the
    // ids it answers.
    bool hasEnvironment5 = true;
    // Applies to the first NavigateToString only, as loadStatus and failDuringLoad do; later
    // navigations succeed unless a handler cancels them.
    bool pageLoads = true;
    std::int32_t loadStatus = 0;
    std::optional<std::int32_t> failDuringLoad;  // a ProcessFailed kind instead of the completion

    // Seen.
    std::vector<std::wstring> allowed;
    // A navigation lands in one of the two lists, by the starting handler's decision. For
    // NavigateToString the entry is the whole data: address with the page in it.
    std::vector<std::wstring> cancelled;
    int pagesLoaded = 0;  // NavigateToString calls
    int moves = 0;        // NotifyParentWindowPositionChanged calls
    // Set inside Close, while browserExited follows in a later message, so a test can look at the
    // state in between.
    bool closed = false;
    bool browserExited = false;
    std::wstring dataFolder;

    Later later;
    // Both functions are empty until a Controller exists and again once it is destroyed; calling
    // an empty std::function throws. They only post, so the event comes after they return.
    std::function<void(const std::wstring& uri)> navigate;  // a navigation the page starts
    std::function<void(std::int32_t kind)> failProcess;
};

// Must point to a live Runtime before the program calls create_environment, which dereferences it
// at once.
inline Runtime* current_runtime = nullptr;

class WebView : public Object<StubWebView> {
public:
    explicit WebView(Runtime& runtime) : Object({IID_ICoreWebView2}), runtime_(runtime) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        *settings = new Settings();
        return S_OK;
    }
    // Counts the call, not the finished load. Call one makes pagesLoaded 1 and first true, so the
    // failure switches apply; call two makes it 2 and first false, so a retry after a failed load
    // succeeds unless it is cancelled.
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        ++runtime_.pagesLoaded;
        const bool first = runtime_.pagesLoaded == 1;
        const std::wstring uri = L"data:text/html;charset=utf-8," + std::wstring(html);
        auto self = hold<ICoreWebView2>(this);
        runtime_.later.post([this, self, uri, first] { navigate(uri, first); });
        return S_OK;
    }
    // The page's own navigation (a link, location = ...).
    void navigate(const std::wstring& uri, bool first_load) {
        auto args = adopt(static_cast<ICoreWebView2NavigationStartingEventArgs*>(new NavigationStartingArgs(uri)));
        if (auto handler = handler_of(starting_)) {
            static_cast<ICoreWebView2NavigationStartingEventHandler*>(handler.get())->Invoke(this, args.get());
        }
        // The interface's get_Cancel is not implemented, so the decision is read from the fake
        // class itself.
        const bool cancelled = static_cast<NavigationStartingArgs*>(args.get())->cancelled();
        (cancelled ? runtime_.cancelled : runtime_.allowed).push_back(uri);
        // A process failure takes the place of the completion, hence the return. A cancelled first
        // load skips this and still reports a completion.
        if (!cancelled && first_load && runtime_.failDuringLoad) {
            fail_process(*runtime_.failDuringLoad);
            return;
        }
        // Cancelled gives false and 14. A first load with pageLoads false and loadStatus 9 gives
        // false and 9. Any other navigation that gets here gives true and 0.
        const bool success = !cancelled && (!first_load || runtime_.pageLoads);
        const std::int32_t status = cancelled ? 14 : (success ? 0 : runtime_.loadStatus);
        auto completed = adopt(
            static_cast<ICoreWebView2NavigationCompletedEventArgs*>(new NavigationCompletedArgs(success, status)));
        if (auto handler = handler_of(completed_)) {
            static_cast<ICoreWebView2NavigationCompletedEventHandler*>(handler.get())->Invoke(this, completed.get());
        }
    }
    void fail_process(std::int32_t kind) {
        auto args = adopt(static_cast<ICoreWebView2ProcessFailedEventArgs*>(new ProcessFailedArgs(kind)));
        if (auto handler = handler_of(failed_)) {
            static_cast<ICoreWebView2ProcessFailedEventHandler*>(handler.get())->Invoke(this, args.get());
        }
    }

    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add(starting_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return remove(starting_, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return add(completed_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
        return remove(completed_, token);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return add(failed_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
        return remove(failed_, token);
    }
    // The handler is kept and released like the others, but the fake never raises this event, nor
    // the one for new windows.
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add(messages_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return remove(messages_, token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add(new_windows_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
        return remove(new_windows_, token);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // The script text is ignored and the id is the same for each script, but each call gets
        // its completion.
        auto done = hold(handler);
        runtime_.later.post([done] { done->Invoke(S_OK, L"script"); });
        return S_OK;
    }
    // Accepts the script without running it and never calls the completion handler.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return S_OK;
    }

    // The runtime lets go of every handler when the controller closes.
    void drop_handlers() {
        // Clearing the maps releases the handlers and so whatever they keep alive. A navigation
        // already posted still runs, and is recorded as allowed because no starting handler is
        // left to cancel it.
        for (auto* handlers : {&starting_, &completed_, &failed_, &messages_, &new_windows_}) {
            handlers->clear();
        }
    }

private:
    using Handlers = std::map<std::int64_t, Ref<IUnknown>>;

    // One counter serves all five maps, so no two registrations on a view share a token. If the
    // starting handler gets 1 and the completed handler 2, removing 2 from starting_ erases
    // nothing and still gives S_OK.
    HRESULT add(Handlers& handlers, IUnknown* handler, EventRegistrationToken* token) {
        token->value = ++next_token_;
        handlers[token->value] = hold(handler);
        return S_OK;
    }
    HRESULT remove(Handlers& handlers, EventRegistrationToken token) {
        handlers.erase(token.value);
        return S_OK;
    }
    // Picks the lowest token, the earliest handler still registered; others for the same event are
    // kept but not called. The Ref is a copy, so a handler that removes itself or closes the
    // controller during Invoke lives until the call returns.
    static Ref<IUnknown> handler_of(const Handlers& handlers) {
        return handlers.empty() ? Ref<IUnknown>() : handlers.begin()->second;
    }

    Runtime& runtime_;
    Handlers starting_, completed_, failed_, messages_, new_windows_;
    std::int64_t next_token_ = 0;
};

class Environment;

// Owns one reference to the view and one to the environment. The functions it puts into Runtime
// capture this, so the destructor must empty them; Runtime has room for one controller's functions
// at a time.
class Controller : public Object<StubController2> {
public:
    Controller(Runtime& runtime, Ref<ICoreWebView2Environment> environment)
        : Object({IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2}),
          runtime_(runtime),
          environment_(std::move(environment)),
          view_(new WebView(runtime)) {
        // The posted function holds the view itself, so the navigation still runs if the
        // controller goes first.
        runtime_.navigate = [this](const std::wstring& uri) {
            auto view = hold<ICoreWebView2>(view_);
            runtime_.later.post([view, uri] { static_cast<WebView*>(view.get())->navigate(uri, false); });
        };
        runtime_.failProcess = [this](std::int32_t kind) {
            auto view = hold<ICoreWebView2>(view_);
            runtime_.later.post([view, kind] { static_cast<WebView*>(view.get())->fail_process(kind); });
        };
    }
    ~Controller() override {
        runtime_.navigate = nullptr;
        runtime_.failProcess = nullptr;
        view_->Release();
    }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        ++runtime_.moves;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        view_->AddRef();
        *view = view_;
        return S_OK;
    }
    // Defined below Environment, because it calls a method of that class.
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    Runtime& runtime_;
    Ref<ICoreWebView2Environment> environment_;
    WebView* view_;
};

class Environment : public Object<StubEnvironment5> {
public:
    // Asking for the second, third or fourth environment interface fails even with hasEnvironment5
    // set, because their ids are not listed.
    explicit Environment(Runtime& runtime)
        : Object(runtime.hasEnvironment5 ? std::vector<IID>{IID_ICoreWebView2Environment, IID_ICoreWebView2Environment5}
                                         : std::vector<IID>{IID_ICoreWebView2Environment}),
          runtime_(runtime) {}

    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        auto done = hold(handler);
        auto self = hold<ICoreWebView2Environment>(this);
        runtime_.later.post([this, done, self] {
            // The local Ref is released after Invoke, so a handler that does not add a reference
            // sees the controller destroyed on return. The environment is handed over in the same
            // way.
            auto controller = adopt(static_cast<ICoreWebView2Controller*>(new Controller(runtime_, self)));
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    // There is room for one handler, and a second registration replaces the first. The token is
    // always 1, and removal does not look at it.
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        exit_handler_ = hold(handler);
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
        exit_handler_.reset();
        return S_OK;
    }
    // The browser ends some time after its last controller has closed.
    void browser_exits() {
        runtime_.browserExited = true;
        if (exit_handler_) {
            auto args = adopt(static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(new BrowserExitedArgs()));
            exit_handler_->Invoke(this, args.get());
        }
    }

private:
    Runtime& runtime_;
    Ref<ICoreWebView2BrowserProcessExitedEventHandler> exit_handler_;
};

inline HRESULT STDMETHODCALLTYPE Controller::Close() {
    runtime_.closed = true;
    // The exit handler belongs to the environment, not the view, so it survives this and still
    // hears of the browser's exit.
    view_->drop_handlers();
    // Naming environment_ in the lambda would capture this, and the program may release the
    // controller before the message runs.
    auto environment = environment_;
    runtime_.later.post([environment] { static_cast<Environment*>(environment.get())->browser_exits(); });
    return S_OK;
}

// The runtime's environment-creation export, answering from current_runtime.
inline HRESULT STDAPICALLTYPE create_environment(bool, int, PCWSTR data_folder, IUnknown*,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    Runtime& runtime = *current_runtime;
    runtime.dataFolder = data_folder != nullptr ? data_folder : L"";
    // The program gets S_OK either way, so only the missing callback shows that the start has
    // stalled. The data folder is recorded in both cases.
    if (!runtime.environmentAnswers) {
        return S_OK;  // and never calls back
    }
    auto done = hold(handler);
    runtime.later.post([&runtime, done] {
        auto environment = adopt(static_cast<ICoreWebView2Environment*>(new Environment(runtime)));
        done->Invoke(S_OK, environment.get());
    });
    return S_OK;
}

// What a test hands the web view: a small page, the two start scripts and no message handler.
inline WebViewSetup page_setup(std::wstring folder = L"C:\\fake-data") {
    return WebViewSetup{.dataFolder = OsPath(std::move(folder)),
                        .document = "<!doctype html><title>installer</title>",
                        .ipcScript = "window.ipc = {};",
                        .bootScript = "window.__CORVANE_INSTALLER__ = {};",
                        .onMessage = nullptr};
}

}  // namespace harrow::webview2::fake
