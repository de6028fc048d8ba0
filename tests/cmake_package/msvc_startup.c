/*
 * What the C runtime's start-up library of Visual Studio gives a program,
 * for the MSVC-style test hosts built here without Visual Studio: the entry
 * point, which runs main and ends the process through the C runtime's exit,
 * so that standard output is flushed. ucrtbase.dll sets itself up when it
 * loads; the hosts take no command-line arguments.
 */
int main(void);
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

void mainCRTStartup(void) { exit(main()); }
