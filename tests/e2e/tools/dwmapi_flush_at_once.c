/* dwmapi.dll for the end-to-end tests: a desktop compositor that says it is on
 * and whose DwmFlush returns at once instead of waiting for the vertical blank,
 * as Wine 10's does (and perhaps a remote Windows session's). Put beside a copy
 * of brelvo.exe and preferred to Wine's own with WINEDLLOVERRIDES=dwmapi=n,b, it
 * stands in for the system's at the program's boundary; brelvo.exe itself is
 * unchanged. Only the calls brelvo.exe imports. */
#include <windows.h>

__declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled)
{
    if (enabled == NULL) return E_INVALIDARG;
    *enabled = TRUE;
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmFlush(void) { return S_OK; }
