// A small host that drives the stand-in runtime through the paths the installer does not take yet but
// the Windows walk relies on: completions off the calling stack, cancelled navigations, web messages
// that are not strings, script results, a crashed renderer brought back by Reload, a dead browser, and
// no object left behind. Run by standin_probe_test.sh with a Chromium to talk to.
//
//   standin_probe.exe <stand-in DLL> basic|crash|browser-exit
#include "abi.h"
#include "com.h"

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace standin;

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using CanUnload = HRESULT(STDAPICALLTYPE*)();

// The host side of one handler interface: QueryInterface, a real count, and Invoke forwarded to a function.
template <class Interface, class... Args>
class Callback final : public Interface {
public:
    // The type arguments must spell out the parameters of the interface's Invoke, or the override
    // below does not compile.
    Callback(const IID& id, std::function<HRESULT(Args...)> body) : id_(id), body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        static constexpr IID unknown = iid("{00000000-0000-0000-C000-000000000046}");
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Answering the handler's own IID matters: the creation export asks for it and does not
        // call a handler that refuses.
        if (!IsEqualIID(riid, id_) && !IsEqualIID(riid, unknown)) return E_NOINTERFACE;
        // The caller receives a reference of its own and must release it.
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The count is a plain integer, so AddRef and Release must stay on one thread. The new count
    // is kept in a local because the object may be gone by the time it is returned.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

private:
    IID id_;
    std::function<HRESULT(Args...)> body_;
    // Starts at one for the creator, which is why callback() adopts the new object.
    ULONG refs_ = 1;
};

// Interface and the Invoke parameter types are given by the caller; only Body is deduced, so a
// lambda can be passed directly.
template <class Interface, class... Args, class Body>
ComRef<Interface> callback(const IID& id, Body body) {
    return ComRef<Interface>::adopt(new Callback<Interface, Args...>(id, std::function<HRESULT(Args...)>(body)));
}

int failures = 0;
// Prints one line per check and counts the failures, which decide the exit code at the end. A
// failed check does not stop the run. Flushing keeps the results so far visible if a later step
// hangs or crashes.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// Dispatches this thread's messages until the condition holds or the time is up. Completions and
// events are delivered on this thread, so waiting without dispatching would hold them back. A
// timeout is not reported, so callers must test the condition again themselves.
void pump_until(const std::function<bool()>& done, int milliseconds = 15000) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (!done() && GetTickCount() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // The wait ends after 20 ms even without a message, so the condition and the deadline are
        // looked at regularly.
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Keeps ASCII, turns every other UTF-16 unit into '?', and gives an empty string for null. That is
// enough for comparing the probe's own texts.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

struct Page {
    // Filled in by the handlers.
    bool inCall = false;
    // Stays true once a NavigationStarting handler has run while NavigateToString was still on the
    // stack.
    bool calledInside = false;
    std::vector<std::string> starting;
    // Success flag and web error status of each NavigationCompleted, in order of arrival.
    std::vector<std::pair<bool, INT32>> completed;
    std::vector<std::string> strings;  // TryGetWebMessageAsString results ("!" = refused)
    std::vector<std::string> messageJson;
    std::vector<INT32> failed;
    std::vector<INT32> exited;
    // A navigation whose URI contains this text is cancelled. The default is a control character
    // that the URIs used here do not contain. An empty string would not do, because it is found in
    // every URI and would cancel everything.
    std::string cancelContaining = "\x01";
};

// Runs a script and waits for its result, making the asynchronous call look synchronous. The
// result is JSON text, so a string comes back with its quotes. The two angle-bracket answers are
// not JSON and cannot be mistaken for a script's result. If code is given, it receives the error
// from the call itself or from the completion.
std::string run_script(ICoreWebView2* view, const wchar_t* script, HRESULT* code = nullptr) {
    std::string result;
    bool done = false;
    auto handler = callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
        iid("{49511172-CC67-4BCA-9923-137112F4C4CC}"), [&](HRESULT error, LPCWSTR json) {
            if (code) *code = error;
            result = narrow(json);
            done = true;
            return S_OK;
        });
    const HRESULT started = view->ExecuteScript(script, handler.get());
    if (FAILED(started)) {
        if (code) *code = started;
        return "<refused>";
    }
    pump_until([&] { return done; });
    return done ? result : "<no answer>";
}

// Loads the runtime, creates an environment and a controller, registers the handlers, runs the
// checks of one mode, then closes and looks for leftover objects. Returns 2 when the DLL or its
// exports cannot be used, 1 when a check failed or creation gave nothing to go on with, and 0
// otherwise.
int probe(const wchar_t* dll, const std::wstring& mode) {
    // Must be set before the creation export is called, since that is when the runtime reads it.
    // "process-failed:1:1" asks for failure kind 1, once; the mode below asks for kind 0, once.
    if (mode == L"crash") SetEnvironmentVariableW(L"HARROW_STANDIN_FAIL", L"process-failed:1:1");
    if (mode == L"browser-exit") SetEnvironmentVariableW(L"HARROW_STANDIN_FAIL", L"process-failed:0:1");
    HMODULE module = LoadLibraryW(dll);
    if (module == nullptr) return std::printf("cannot load the stand-in\n"), 2;
    auto create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    auto can_unload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    if (create == nullptr || can_unload == nullptr) return std::printf("exports missing\n"), 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Created without WS_VISIBLE and never shown; it only serves as the controller's parent.
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);

    // Lives outside the block below because the handlers hold it by reference and may run for as
    // long as the runtime objects exist.
    Page page;
    {
        // Every reference to a runtime object is held inside this block, so all are released
        // before the leftover check after it.
        ComRef<ICoreWebView2Environment> environment;
        // True only while the export is running. The completion copies it, which shows whether it
        // was called from inside that call.
        bool inside = true;
        bool environmentInside = false;
        auto environment_done =
            callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
                iid("{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"), [&](HRESULT, ICoreWebView2Environment* created) {
                    environmentInside = inside;
                    environment = ComRef<ICoreWebView2Environment>::copy(created);
                    return S_OK;
                });
        // A null user data folder is accepted, and the runtime then creates no directory.
        check(SUCCEEDED(create(true, 0, nullptr, nullptr, environment_done.get())), "the export accepts the request");
        inside = false;
        pump_until([&] { return bool(environment); });
        check(bool(environment), "an environment arrives");
        check(!environmentInside, "the environment completion comes after the export returned");
        if (!environment) return 1;
        ComRef<ICoreWebView2Environment5> environment5;
        environment->QueryInterface(iid("{319E423D-E0D7-4B8D-9254-AE9475DE9B17}"),
                                    reinterpret_cast<void**>(&environment5));
        environment5 = ComRef<ICoreWebView2Environment5>::adopt(environment5.get());
        void* options = nullptr;
        // A refusal must also leave the output pointer null, so both are checked.
        check(environment->QueryInterface(iid("{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"), &options) == E_NOINTERFACE &&
                  options == nullptr,
              "QueryInterface refuses an interface the runtime does not implement");
        EventRegistrationToken token{};
        auto exited = callback<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                               ICoreWebView2BrowserProcessExitedEventArgs*>(
            iid("{FA504257-A216-4911-A860-FE8825712861}"),
            [&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
                INT32 kind = -1;
                args->get_BrowserProcessExitKind(&kind);
                page.exited.push_back(kind);
                return S_OK;
            });
        check(environment5 && SUCCEEDED(environment5->add_BrowserProcessExited(exited.get(), &token)),
              "Environment5 takes a BrowserProcessExited handler");

        ComRef<ICoreWebView2Controller> controller;
        auto controller_done =
            callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                iid("{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"), [&](HRESULT, ICoreWebView2Controller* created) {
                    controller = ComRef<ICoreWebView2Controller>::copy(created);
                    return S_OK;
                });
        check(SUCCEEDED(environment->CreateCoreWebView2Controller(window, controller_done.get())),
              "controller creation starts");
        pump_until([&] { return bool(controller); });
        check(bool(controller), "a controller arrives");
        if (!controller) return 1;
        ComRef<ICoreWebView2> view;
        controller->get_CoreWebView2(reinterpret_cast<ICoreWebView2**>(&view));
        view = ComRef<ICoreWebView2>::adopt(view.get());
        // Deliberately different from the 400 by 300 window, so the later viewport check shows
        // that the bounds decide the size.
        controller->put_Bounds(RECT{0, 0, 640, 480});

        auto starting = callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>(
            iid("{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"),
            [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                page.calledInside = page.calledInside || page.inCall;
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                page.starting.push_back(narrow(uri));
                CoTaskMemFree(uri);
                // The decision has to be made before this handler returns, as the event offers the
                // host no later chance here.
                if (page.starting.back().find(page.cancelContaining) != std::string::npos) args->put_Cancel(TRUE);
                return S_OK;
            });
        auto completed = callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationCompletedEventArgs*>(
            iid("{D33A35BF-1C49-4F98-93AB-006E0533FE1C}"),
            [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                BOOL success = FALSE;
                // Starts at -1 so that a getter that writes nothing does not look like status 0.
                INT32 status = -1;
                args->get_IsSuccess(&success);
                args->get_WebErrorStatus(&status);
                page.completed.push_back({success != FALSE, status});
                return S_OK;
            });
        auto message = callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>(
            iid("{57213F19-00E6-49FA-8E07-898EA01ECBD2}"),
            [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR text = nullptr;
                const HRESULT got = args->TryGetWebMessageAsString(&text);
                // Only E_INVALIDARG is recorded as "!". Any other failure becomes "?", so a wrong
                // error code fails the comparison later.
                page.strings.push_back(SUCCEEDED(got) ? narrow(text) : got == E_INVALIDARG ? "!" : "?");
                CoTaskMemFree(text);
                LPWSTR json = nullptr;
                args->get_WebMessageAsJson(&json);
                page.messageJson.push_back(narrow(json));
                CoTaskMemFree(json);
                return S_OK;
            });
        auto failed =
            callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
                iid("{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"),
                [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    INT32 kind = -1;
                    args->get_ProcessFailedKind(&kind);
                    page.failed.push_back(kind);
                    return S_OK;
                });
        EventRegistrationToken tokens[4]{};
        view->add_NavigationStarting(starting.get(), &tokens[0]);
        view->add_NavigationCompleted(completed.get(), &tokens[1]);
        view->add_WebMessageReceived(message.get(), &tokens[2]);
        view->add_ProcessFailed(failed.get(), &tokens[3]);

        // Loads a document and returns the success flag and status of the navigation that
        // completed. The count is taken before the call, so an earlier completion cannot be
        // mistaken for this one. A refused call or a timeout gives {false, -1}, which matches none
        // of the expected results.
        const auto navigate = [&](const wchar_t* html) {
            const std::size_t before = page.completed.size();
            page.inCall = true;
            const HRESULT started = view->NavigateToString(html);
            page.inCall = false;
            pump_until([&] { return page.completed.size() > before; });
            return SUCCEEDED(started) && page.completed.size() > before ? page.completed.back()
                                                                        : std::pair<bool, INT32>{false, -1};
        };

        if (mode == L"basic") {
            // The runtime presents the string as a base64 data: URI. "<p>cancel" is nine bytes, a
            // multiple of three, so its twelve base64 characters stay the same whatever text
            // follows.
            page.cancelContaining = "data:text/html;charset=utf-8;base64,PHA+Y2FuY2Vs";  // "<p>cancel"
            check(navigate(L"<p>cancel me</p>") == std::pair<bool, INT32>{false, 14},
                  "a cancelled navigate-to-string completes unsuccessfully, status 14");
            check(!page.calledInside, "NavigationStarting never runs inside NavigateToString");
            check(run_script(view.get(), L"location.href") == "\"about:blank\"", "the cancelled document never loaded");

            check(navigate(L"<p id=t>probe</p><script>chrome.webview.postMessage('hello');"
                           L"chrome.webview.postMessage({a: 1});</script>") == std::pair<bool, INT32>{true, 0},
                  "a document loads");
            // Messages and the navigation's completion are separate events, so the completion does
            // not prove that both messages have come.
            pump_until([&] { return page.strings.size() >= 2; });
            check(page.strings == std::vector<std::string>{"hello", "!"},
                  "strings pass TryGetWebMessageAsString, objects are refused with E_INVALIDARG");
            check(page.messageJson == std::vector<std::string>{"\"hello\"", "{\"a\":1}"}, "both come as JSON");

            struct Case {
                const wchar_t* script;
                const char* result;
            };
            // A thrown error gives "null", just like undefined. The object is written with x first
            // but expected with n first, so keys come back in sorted order.
            for (const Case& c :
                 {Case{L"1 + 2", "3"}, Case{L"undefined", "null"}, Case{L"throw new Error('x')", "null"},
                  Case{L"({x: 'y', n: [1, true]})", "{\"n\":[1,true],\"x\":\"y\"}"},
                  Case{L"document.getElementById('t').textContent", "\"probe\""}}) {
                const std::string got = run_script(view.get(), c.script);
                check(got == c.result, "ExecuteScript " + narrow(c.script) + " gives " + got);
            }

            page.cancelContaining = "https://example.invalid/";
            // Counted before the script runs, because the completion may arrive while the script's
            // own result is being awaited.
            const std::size_t before = page.completed.size();
            run_script(view.get(), L"location.href = 'https://example.invalid/away'");
            pump_until([&] { return page.completed.size() > before; });
            check(!page.starting.empty() && page.starting.back() == "https://example.invalid/away",
                  "the page's own navigation raises NavigationStarting with its URI");
            check(page.completed.size() > before && page.completed.back() == std::pair<bool, INT32>{false, 14},
                  "... and, cancelled, completes unsuccessfully");
            // Gives a load that was wrongly let through time to replace the page before the next
            // check reads it.
            Sleep(300);
            check(run_script(view.get(), L"document.getElementById('t').textContent") == "\"probe\"",
                  "the page stays after the cancel");

            // A data: link dropped onto the window: a browser navigation the host's filter decides.
            const std::size_t drops = page.completed.size();
            // Matches the first dropped link only; the second starts with "<p id=t>".
            page.cancelContaining = "data:text/html,<p>dropped";
            run_script(view.get(), L"__harrowStandinDrop('data:text/html,<p>dropped</p>')");
            pump_until([&] { return page.completed.size() > drops; });
            check(!page.starting.empty() && page.starting.back() == "data:text/html,<p>dropped</p>",
                  "a dropped data: link raises NavigationStarting");
            // The dropped document has no element t, so had it loaded, the script would throw and
            // give "null" instead.
            check(run_script(view.get(), L"document.getElementById('t').textContent") == "\"probe\"",
                  "... and, cancelled, does not load");
            // Back to cancelling nothing, so the next drop can load.
            page.cancelContaining = "\x01";
            const std::size_t allowed = page.completed.size();
            // This one does have an element t, so reading "dropped" from it proves that the
            // document changed.
            run_script(view.get(), L"__harrowStandinDrop('data:text/html,<p id=t>dropped</p>')");
            pump_until([&] { return page.completed.size() > allowed; });
            check(run_script(view.get(), L"document.getElementById('t').textContent") == "\"dropped\"",
                  "an allowed drop loads the dropped document");

            const std::size_t reloads = page.completed.size();
            check(SUCCEEDED(view->Reload()), "Reload is accepted");
            pump_until([&] { return page.completed.size() > reloads; });
            check(page.completed.size() > reloads && page.completed.back().first, "a reload completes");
            check(run_script(view.get(), L"document.getElementById('t').textContent") == "\"dropped\"",
                  "the reload keeps the current document");

            RECT bounds{};
            controller->get_Bounds(&bounds);
            check(bounds.right == 640 && bounds.bottom == 480, "bounds read back");
            check(run_script(view.get(), L"innerWidth + 'x' + innerHeight") == "\"640x480\"",
                  "the viewport follows the bounds");
        } else if (mode == L"crash") {
            check(navigate(L"<p id=t>before</p>").first, "a document loads");
            // The simulated failure follows the completed navigation, so it needs a wait of its
            // own.
            pump_until([&] { return !page.failed.empty(); }, 8000);
            // Comparing the whole list also checks that the failure was raised exactly once.
            check(page.failed == std::vector<INT32>{1}, "ProcessFailed: render process exited");
            const std::size_t before = page.completed.size();
            check(SUCCEEDED(view->Reload()), "Reload after the crash is accepted");
            pump_until([&] { return page.completed.size() > before; });
            check(page.completed.size() > before && page.completed.back().first, "the reload completes");
            check(run_script(view.get(), L"document.getElementById('t').textContent") == "\"before\"",
                  "the page is back");
        } else {
            check(navigate(L"<p>doomed</p>").first, "a document loads");
            // Waits for the exit event only, so the ProcessFailed event must have arrived by then
            // for the next check to pass.
            pump_until([&] { return !page.exited.empty(); }, 8000);
            check(page.failed == std::vector<INT32>{0}, "ProcessFailed: browser process exited");
            check(page.exited == std::vector<INT32>{1}, "BrowserProcessExited: failed");
            // Starts as success, so a script that gets no answer at all fails the check below.
            HRESULT code = S_OK;
            run_script(view.get(), L"1", &code);
            check(FAILED(code), "a dead browser refuses scripts");
        }

        check(SUCCEEDED(controller->Close()), "Close");
        // In browser-exit mode the exit has already been reported. In the others closing the only
        // controller must bring it, and the exact comparison also catches an exit reported too
        // early or twice.
        if (mode != L"browser-exit") {
            pump_until([&] { return !page.exited.empty(); }, 3000);
            check(page.exited == std::vector<INT32>{0}, "BrowserProcessExited (normal) after the last Close");
        }
    }
    DestroyWindow(window);
    // Compared with S_OK exactly, because the export answers S_FALSE for leftover objects and
    // SUCCEEDED would accept that too.
    check(can_unload() == S_OK, "no runtime object is left once the host released everything");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Wrong usage shares exit code 2 with an unusable DLL, apart from the 1 that means failed
    // checks.
    if (argc != 3) {
        std::printf("usage: standin_probe <stand-in DLL> basic|crash|browser-exit\n");
        return 2;
    }
    return probe(argv[1], argv[2]);
}
