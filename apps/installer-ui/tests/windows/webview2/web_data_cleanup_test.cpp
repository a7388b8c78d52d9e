// The web data folders of earlier starts, on a real (Wine) file system with real processes behind
// the ids in their names.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "windows/webview2/web_data_cleanup.h"

namespace harrow {
namespace {

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void make_folder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
}

void make_file(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, "cache", 5, &written, nullptr);
    CloseHandle(file);
}

// A process of our own that stays until it is ended: this test program, started suspended.
PROCESS_INFORMATION start_suspended_child() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &info))
        << GetLastError();
    return info;
}

void end_child(PROCESS_INFORMATION& child) {
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

class WebDataCleanup : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = std::wstring(temp) + L"harrow-cleanup-" + std::to_wstring(GetCurrentProcessId());
        remove_folder_tree(OsPath(root_));
        make_folder(root_);
    }
    void TearDown() override { remove_folder_tree(OsPath(root_)); }

    std::wstring path(const std::wstring& name) const { return root_ + L"\\" + name; }
    std::wstring web_data(DWORD id) const { return path(L"WebView2-" + std::to_wstring(id)); }

    std::wstring root_;
};

TEST_F(WebDataCleanup, SweepRemovesOnlyTheFoldersOfEndedProcesses) {
    PROCESS_INFORMATION live = start_suspended_child();
    PROCESS_INFORMATION ended = start_suspended_child();
    const DWORD live_id = live.dwProcessId;
    const DWORD ended_id = ended.dwProcessId;
    end_child(ended);
    ASSERT_TRUE(process_is_running(live_id));
    ASSERT_FALSE(process_is_running(ended_id));
    ASSERT_TRUE(process_is_running(GetCurrentProcessId()));

    // An ended start's folder, with what a browser leaves: nested folders and a read-only file.
    make_folder(web_data(ended_id));
    make_folder(web_data(ended_id) + L"\\EBWebView");
    make_folder(web_data(ended_id) + L"\\EBWebView\\Default");
    make_file(web_data(ended_id) + L"\\EBWebView\\Default\\Cookies");
    make_file(web_data(ended_id) + L"\\EBWebView\\Local State", FILE_ATTRIBUTE_READONLY);
    // Folders that are in use or not ours, and a file with a start's name.
    const std::wstring kept[] = {
        web_data(live_id),
        web_data(GetCurrentProcessId()),
        path(L"WebView2-0" + std::to_wstring(ended_id)),
        path(L"webview2-" + std::to_wstring(ended_id)) + L"-other",
        path(L"WebView2-x"),
        path(L"Other"),
    };
    for (const auto& folder : kept) {
        make_folder(folder);
        make_file(folder + L"\\kept");
    }
    make_file(path(L"WebView2-" + std::to_wstring(ended_id + 4)));

    sweep_web_data_folders(OsPath(root_), GetCurrentProcessId());

    EXPECT_FALSE(exists(web_data(ended_id))) << "the ended start's folder goes, read-only file and all";
    for (const auto& folder : kept) {
        EXPECT_TRUE(exists(folder + L"\\kept")) << std::string(folder.begin(), folder.end());
    }
    EXPECT_TRUE(exists(path(L"WebView2-" + std::to_wstring(ended_id + 4)))) << "files are left alone";
    end_child(live);
}

TEST_F(WebDataCleanup, SweepOnAThreadOfItsOwn) {
    PROCESS_INFORMATION ended = start_suspended_child();
    const DWORD ended_id = ended.dwProcessId;
    end_child(ended);
    make_folder(web_data(ended_id));
    make_file(web_data(ended_id) + L"\\data");

    HANDLE sweep = start_web_data_sweep(OsPath(root_), GetCurrentProcessId());
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(WaitForSingleObject(sweep, 30'000), WAIT_OBJECT_0);
    CloseHandle(sweep);
    EXPECT_FALSE(exists(web_data(ended_id)));
}

// At the end of a start, once its own folder is gone: the two folders above it go when nothing else
// is in them, and the base folder (LOCALAPPDATA) stays even when empty.
TEST_F(WebDataCleanup, EmptyParentsGoAndParentsHoldingAnythingStay) {
    struct Case {
        const char* name;
        const wchar_t* folder;  // below <base>, made before the clean-up; empty for none
        const wchar_t* file;    // likewise
        bool installer_ui_stays;
        bool corvane_stays;
    };
    const Case cases[] = {
        {"only this start was there", L"", L"", false, false},
        {"another start's folder", L"Corvane\\InstallerUI\\WebView2-7", L"", true, true},
        {"a file beside the starts", L"", L"Corvane\\InstallerUI\\notes.txt", true, true},
        {"a file beside InstallerUI", L"", L"Corvane\\notes.txt", false, true},
        {"another program's folder beside InstallerUI", L"Corvane\\Other", L"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring base = path(L"base");
        const std::wstring installer_ui = base + L"\\Corvane\\InstallerUI";
        remove_folder_tree(OsPath(base));
        make_folder(base);
        make_folder(base + L"\\Corvane");
        make_folder(installer_ui);
        if (*c.folder != L'\0') make_folder(base + L"\\" + c.folder);
        if (*c.file != L'\0') make_file(base + L"\\" + c.file);
        // This start's folder has already gone, as after remove_folder_tree.
        remove_empty_web_data_parents(OsPath(installer_ui + L"\\WebView2-" + std::to_wstring(GetCurrentProcessId())));

        EXPECT_EQ(exists(installer_ui), c.installer_ui_stays);
        EXPECT_EQ(exists(base + L"\\Corvane"), c.corvane_stays);
        EXPECT_TRUE(exists(base));
        if (*c.folder != L'\0') {
            EXPECT_TRUE(exists(base + L"\\" + c.folder));
        }
        if (*c.file != L'\0') {
            EXPECT_TRUE(exists(base + L"\\" + c.file));
        }
    }

    // A data folder that is not laid out as the program makes it: its empty parents are not ours.
    const std::wstring elsewhere = path(L"Temp\\Other");
    remove_folder_tree(OsPath(path(L"Temp")));
    make_folder(path(L"Temp"));
    make_folder(elsewhere);
    remove_empty_web_data_parents(OsPath(elsewhere + L"\\harrow-data"));
    EXPECT_TRUE(exists(elsewhere));
}

}  // namespace
}  // namespace harrow
