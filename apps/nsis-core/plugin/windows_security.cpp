/*
 * Finds out which account and rights the process runs with, and uses them to create or check what
 * other accounts might also reach: private folders, the log, the machine-wide folder and the
 * mutexes that keep two setups apart. The token's user SID goes into access lists, owner checks
 * and the per-user mutex name, while run_kind decides whether the additional owner and
 * machine-wide checks apply. Access rules are written as SDDL text, which Windows converts into a
 * descriptor that has to live until the call using it returns. Nothing is cached between calls;
 * what lasts is the mutex handles, held until the process ends.
 */
#include "windows_security.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/utf.h"
#include "windows_directories.h"

namespace harrow::plugin {

namespace {

// The buffer holds a TOKEN_USER followed by the SID it points to, so sid() is valid only while
// this object lives. Move it, never copy it: a copy's pointer would still lead into the original's
// buffer.
struct CurrentUser {
    std::vector<unsigned char> buffer;
    PSID sid() const { return reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid; }
};

std::optional<CurrentUser> token_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size needed. If size stays 0, the
    // second call is skipped and there is no user.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    CurrentUser user{std::vector<unsigned char>(size)};
    bool ok = size > 0 && GetTokenInformation(token, TokenUser, user.buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok) return std::nullopt;
    return user;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

// Gives "" on failure. make_private_folder then refuses to go on, while user_guard_name falls back
// to a fixed word.
std::string sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    std::string result = wide_to_utf8(text);
    LocalFree(text);
    return result;
}

}  // namespace

RunKind run_kind() {
    auto user = token_user();
    // Tested first because SYSTEM's token is elevated too and would otherwise be reported as
    // Elevated.
    if (user && is_well_known(user->sid(), WinLocalSystemSid)) return RunKind::System;
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool elevated = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                    GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                    elevation.TokenIsElevated;
    if (token) CloseHandle(token);
    return elevated ? RunKind::Elevated : RunKind::User;
}

Result<std::string> make_private_folder(std::string_view parent) {
    auto user = token_user();
    std::string user_sid = user ? sid_text(user->sid()) : std::string();
    // Without the SID the access list below could not name this user, so no folder is made.
    if (user_sid.empty()) return fail("the current user's identity could not be read");
    // Inheritance broken; full control for SYSTEM, the Administrators and this user only.
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + utf8_to_wide(user_sid) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return fail(system_error_text(GetLastError()));
    std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // Passed to CreateDirectoryW, so the folder has its restricted access from the moment it
    // exists, with no interval under inherited rights.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Another round happens only when the random name is already taken; any other error returns at
    // once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        unsigned char random[16];
        if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return fail("no random name could be made");
        static constexpr char hex[] = "0123456789abcdef";
        std::string name = "harrow-";
        // Each byte becomes two hex digits, high half first: 0xA7 gives "a7". Sixteen bytes make
        // 32 digits, so the name has 39 characters with its prefix.
        for (unsigned char byte : random) {
            name += hex[byte >> 4];
            name += hex[byte & 15];
        }
        std::string path = std::string(parent);
        if (!path.ends_with('\\')) path += '\\';
        path += name;
        // Never an existing folder: one that someone else made first is not ours.
        if (CreateDirectoryW(long_form(path).c_str(), &attributes)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return fail(system_error_text(GetLastError()));
    }
    return fail("no new folder could be made in " + std::string(parent));
}

Result<void> append_to_log(std::string_view path, std::string_view text) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end of the file, also
    // when another process is writing to it. READ_CONTROL is for the owner query below.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so that the attribute check can see it.
    HANDLE file = CreateFileW(long_form(path).c_str(), FILE_APPEND_DATA | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
    std::unique_ptr<void, decltype(&CloseHandle)> owned(file, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return fail(system_error_text(GetLastError()));
    // A hard link has no attribute of its own; a link count above 1 is the sign that the same file
    // also has another name.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1)
        return fail("the log is a link; nothing was written through it");
    // An ordinary user's run writes with that user's own rights, so the owner matters only for
    // Elevated and System.
    if (run_kind() != RunKind::User) {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS)
            return fail("the log's owner could not be read");
        // `owner` points into this descriptor, so it must not be freed before the comparisons are
        // done.
        std::unique_ptr<void, decltype(&LocalFree)> ownedDescriptor(descriptor, &LocalFree);
        auto user = token_user();
        bool trusted = is_well_known(owner, WinBuiltinAdministratorsSid) || is_well_known(owner, WinLocalSystemSid) ||
                       (user && EqualSid(owner, user->sid()));
        if (!trusted) return fail("the log belongs to another user; nothing was written to it");
    }
    DWORD written = 0;
    // A write that takes only part of the text counts as a failure as well.
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
        return fail(system_error_text(GetLastError()));
    return {};
}

Result<void> protect_machine_folder(std::string_view path) {
    // Makes the Administrators the owner and cuts off inherited entries (P). SYSTEM and the
    // Administrators get full access, the Users group only the mask in its own entry; OICI passes
    // all three on to files and folders below.
    constexpr const wchar_t* sddl = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return fail(system_error_text(GetLastError()));
    std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // `dacl` and `owner` will point into the descriptor, not to copies, so `owned` has to outlive
    // the SetNamedSecurityInfoW call.
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PSID owner = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted))
        return fail(system_error_text(GetLastError()));
    std::wstring wide = long_form(path);
    // The owner may change the ACL whatever it says: a folder a user made first is theirs until
    // the Administrators own it.
    DWORD code = SetNamedSecurityInfoW(
        wide.data(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
        dacl, nullptr);
    // This function returns its error code directly, so GetLastError() is not the one to ask here.
    if (code != ERROR_SUCCESS) return fail(system_error_text(code));
    return {};
}

// The SID gives each user a separate guard, and the `Local\` prefix puts it in the namespace of
// the current session.
std::string user_guard_name() {
    auto user = token_user();
    std::string sid = user ? sid_text(user->sid()) : std::string();
    return "Local\\HarrowLauncherSetup-" + (sid.empty() ? std::string("unknown") : sid);
}

GuardClaim claim_guards() {
    GuardClaim claim;
    claim.claimed = true;
    // The handles are left open on purpose: the guard is held for the rest of the process.
    HANDLE mine = CreateMutexW(nullptr, FALSE, utf8_to_wide(user_guard_name()).c_str());
    // For a name already in use CreateMutexW still returns a handle, so only the error code tells
    // a new mutex from an existing one.
    if (mine == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) claim.claimed = false;
    // An ordinary run claims just its own guard; elevated and SYSTEM runs go on to the
    // machine-wide one.
    if (run_kind() == RunKind::User) return claim;

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return claim;
    }
    std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // The descriptor takes effect only if this call creates the mutex. An existing one keeps its
    // own, which is why its owner is read below.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const std::wstring name = utf8_to_wide(kMachineGuardName);
    HANDLE machine = CreateMutexW(&attributes, FALSE, name.c_str());
    // Saved at once, before later calls can overwrite it.
    DWORD code = GetLastError();
    if (machine != nullptr && code != ERROR_ALREADY_EXISTS) return claim;
    // Someone made it first: a run of ours (made by SYSTEM or the Administrators) or a squatter,
    // whose DACL may not even let this run open it.
    bool ours = false;
    if (machine != nullptr) {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR found = nullptr;
        if (GetSecurityInfo(machine, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &found) == ERROR_SUCCESS) {
            ours = is_well_known(owner, WinBuiltinAdministratorsSid) || is_well_known(owner, WinLocalSystemSid);
            // Freed only after the owner has been compared, as `owner` points into it.
            LocalFree(found);
        }
    }
    if (ours) {
        claim.claimed = false;
    } else {
        // Keeping this handle would keep the other user's mutex alive. `claimed` stays as the
        // per-user guard left it, and the note tells the caller why the machine guard did not
        // count.
        if (machine != nullptr) CloseHandle(machine);
        claim.note = std::string("the guard ") + kMachineGuardName +
                     " was made by another user, not by an administrator: ignored";
    }
    return claim;
}

}  // namespace harrow::plugin
