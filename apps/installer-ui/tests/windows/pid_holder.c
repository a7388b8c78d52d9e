// A process whose id the start-up test knows: prints its Windows process id and stays for the
// given number of seconds (default 60) or until it is killed. Usage: pid_holder [SECONDS]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv) {
    const int seconds = argc > 1 ? _wtoi(argv[1]) : 60;
    printf("%lu\n", (unsigned long)GetCurrentProcessId());
    fflush(stdout);
    Sleep((DWORD)seconds * 1000);
    return 0;
}
