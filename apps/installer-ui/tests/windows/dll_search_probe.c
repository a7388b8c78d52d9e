// The planting test's own control: loads a DLL by bare name the way an unprotected program would
// (no search restriction), so a planted canary must be picked up. Usage: dll_search_probe NAME.dll
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 64;
    }
    return LoadLibraryW(argv[1]) != NULL ? 0 : 1;
}
