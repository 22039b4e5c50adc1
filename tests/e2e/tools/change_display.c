/* Changes the display's mode the way another Windows program would, for the
 * display-change tests of brelvo.exe under Wine: every top-level window then gets
 * WM_DISPLAYCHANGE. Usage: change_display WIDTH HEIGHT BITS, or change_display
 * restore. Prints the ChangeDisplaySettings result; exits 0 only when it succeeded. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    LONG result;
    if (argc == 2 && strcmp(argv[1], "restore") == 0) {
        result = ChangeDisplaySettingsA(NULL, 0);
    } else if (argc == 4) {
        DEVMODEA mode;
        memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = (DWORD)strtoul(argv[1], NULL, 10);
        mode.dmPelsHeight = (DWORD)strtoul(argv[2], NULL, 10);
        mode.dmBitsPerPel = (DWORD)strtoul(argv[3], NULL, 10);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        result = ChangeDisplaySettingsA(&mode, 0);
    } else {
        fprintf(stderr, "usage: change_display WIDTH HEIGHT BITS | restore\n");
        return 2;
    }
    printf("%ld\n", (long)result);
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
