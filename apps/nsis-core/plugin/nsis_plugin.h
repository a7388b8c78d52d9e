#pragma once
// The NSIS plug-in interface as makensis 3 stubs call it (amd64-unicode, x86-unicode): our own
// declarations of the few structures a plug-in touches, written from the interface's description.

#include <windows.h>

namespace nsis {

struct StackEntry {
    StackEntry* next;
    wchar_t text[1];  // really string_size characters
};

struct ExecFlags {
    int autoclose;
    int all_user_var;
    int exec_error;  // the script's error flag (IfErrors)
    int abort;
    int exec_reboot;
    int reboot_called;
    int cur_insttype;
    int plugin_api_version;
    int silent;
    int instdir_error;
    int rtl;
    int errlvl;
    int alter_reg_view;
    int status_update;
};

struct ExtraParameters {
    ExecFlags* exec_flags;
    int(__stdcall* ExecuteCodeSegment)(int, HWND);
    void(__stdcall* validate_filename)(wchar_t*);
    int(__stdcall* RegisterPluginCallback)(HMODULE, UINT_PTR(__cdecl*)(int));
};

}  // namespace nsis

// Every export has this shape; makensis calls it by its undecorated name.
#define HARROW_NSIS_EXPORT(name)                                                                         \
    extern "C" __declspec(dllexport) void __cdecl name(HWND parent, int string_size, wchar_t* variables, \
                                                       nsis::StackEntry** stacktop, nsis::ExtraParameters* extra)
