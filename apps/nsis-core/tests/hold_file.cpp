// Holds a file the way another program would while an update runs, until told to let go:
//   hold-file.exe image|open PATH READY-FILE FLAG-FILE
// "image" maps it as Windows maps a running program's file (the file handle itself is closed
// again, as a loader does); "open" keeps it open for reading with read sharing only, as an editor
// or a virus scanner might. READY-FILE is written once the file is held; the hold ends when
// FLAG-FILE is gone, or after two minutes so that a failed test never leaves it behind.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fwprintf(stderr, L"usage: hold-file image|open PATH READY-FILE FLAG-FILE\n");
        return 2;
    }
    const bool image = std::wcscmp(argv[1], L"image") == 0;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | (image ? FILE_SHARE_DELETE : 0), nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"cannot open %ls: %lu\n", argv[2], GetLastError());
        return 1;
    }
    HANDLE section = nullptr;
    const void* view = nullptr;
    if (image) {
        section = CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
        view = section ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : nullptr;
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!view) {
            std::fwprintf(stderr, L"cannot map %ls as a program: %lu\n", argv[2], GetLastError());
            return 1;
        }
    }
    HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    for (int i = 0; i < 1200 && GetFileAttributesW(argv[4]) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    if (view) UnmapViewOfFile(view);
    if (section) CloseHandle(section);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
