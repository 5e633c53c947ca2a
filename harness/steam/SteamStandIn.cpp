// A module named steam_api64.dll: its presence alone tells the resolver that
// the game is the Steam build. It does nothing.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
