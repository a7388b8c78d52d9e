// The runtime's entry point, as the host's own runtime lookup calls it, and the count of objects left
// when the DLL goes away.
#include "com.h"
#include "devtools.h"
#include "environment.h"
#include "fail_switch.h"
#include "ids.h"
#include "run_log.h"

#include "common/utf.h"

#include <cstdio>
#include <string>

namespace standin {
namespace {

using EnvironmentHandler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

std::string environment_variable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    if (length == 0 || length >= 1024) return {};
    return harrow::wide_to_utf8(std::wstring_view(value, length));
}

// Calls the handler later on this thread, with no environment: creation failed.
void complete_with_failure(ComRef<EnvironmentHandler> handler, HRESULT code) {
    // A dispatcher of its own that goes away with the one piece of work it runs.
    auto* dispatcher = new Dispatcher();
    dispatcher->post([dispatcher, handler, code] {
        (void)handler->Invoke(code, nullptr);
        delete dispatcher;
    });
}

// The user data folder, as the runtime would make it (its own files go under EBWebView).
HRESULT make_data_folder(const wchar_t* folder) {
    if (folder == nullptr || *folder == L'\0') return S_OK;
    std::wstring path(folder);
    path += L"\\EBWebView";
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
            const std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                return HRESULT_FROM_WIN32(GetLastError());
            }
        }
    }
    return S_OK;
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool /*checkRunningInstance*/, int /*runtimeType*/,
                                                PCWSTR userDataFolder, IUnknown* /*options*/,
                                                EnvironmentHandler* handler) {
    auto fail = parse_fail_switch(environment_variable(L"HARROW_STANDIN_FAIL"));
    if (!fail) {
        std::fprintf(stderr, "webview2 stand-in: %s\n", fail.error().c_str());
        return E_INVALIDARG;
    }
    if (fail->kind == FailSwitch::Kind::Export) return fail->code;
    if (handler == nullptr) return E_POINTER;
    auto keep = ComRef<EnvironmentHandler>::copy(handler);
    if (fail->kind == FailSwitch::Kind::EnvironmentNever) return S_OK;
    if (fail->kind == FailSwitch::Kind::Environment) {
        complete_with_failure(keep, fail->code);
        return S_OK;
    }
    if (HRESULT made = make_data_folder(userDataFolder); FAILED(made)) {
        complete_with_failure(keep, made);
        return S_OK;
    }
    const std::string address = environment_variable(L"HARROW_STANDIN_CDP");
    auto endpoint = parse_host_port(address);
    if (!endpoint) {
        std::fprintf(stderr, "webview2 stand-in: HARROW_STANDIN_CDP: %s\n",
                     address.empty() ? "not set" : endpoint.error().c_str());
        complete_with_failure(keep, HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
        return S_OK;
    }
    // The connection exists only through this holder until it is ready: then the environment takes it.
    auto holder = std::make_shared<std::shared_ptr<DevTools>>();
    *holder = DevTools::start(*endpoint, [holder, keep, address, fail = *fail](harrow::Result<void> ready) {
        auto devtools = std::move(*holder);
        if (!ready) {
            std::fprintf(stderr, "webview2 stand-in: cannot reach Chromium at %s: %s\n", address.c_str(),
                         ready.error().c_str());
            (void)keep->Invoke(HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED), nullptr);
            return;
        }
        auto environment = ComRef<Environment>::adopt(new Environment(devtools, fail));
        // The runtime asks the handler for its own interface before calling it, and so do we.
        EnvironmentHandler* asked = nullptr;
        if (FAILED(keep->QueryInterface(ids::environment_completed, reinterpret_cast<void**>(&asked))) ||
            asked == nullptr) {
            std::fprintf(stderr, "webview2 stand-in: the environment handler does not answer its own IID\n");
            return;
        }
        (void)asked->Invoke(S_OK, environment.get());
        asked->Release();
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return live_objects() == 0 ? S_OK : S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        const long left = live_objects();
        write_log({{"what", "exit"}, {"liveObjects", left}});
        if (left != 0) {
            std::fprintf(stderr, "webview2 stand-in: %ld runtime objects still alive at exit\n", left);
            std::fflush(stderr);
        }
    }
    return TRUE;
}
