/* change_display: changes or announces the Windows display mode, for the
 * end-to-end tests of how brelvo.exe follows the desktop under Wine.
 *
 *   change_display set WIDTH HEIGHT BITS   ChangeDisplaySettings to that mode
 *                                          (CDS_FULLSCREEN: not kept in the registry)
 *   change_display reset                   back to the mode in the registry
 *   change_display announce WIDTH HEIGHT BITS
 *       sends every top-level window the WM_DISPLAYCHANGE that Windows sends
 *       after such a change, without changing anything. For modes Wine refuses
 *       to set over an X server that cannot change its depth (24 bits).
 *
 * Prints what ChangeDisplaySettings answered; exits 0 when it succeeded, 1 when
 * it refused, 2 on a usage error. It makes no window of its own. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Usage(void)
{
    fprintf(stderr, "usage: change_display set|announce WIDTH HEIGHT BITS | reset\n");
    return 2;
}

static int ParseMode(char** argv, DWORD* width, DWORD* height, DWORD* bits)
{
    char* end = NULL;
    DWORD* values[3] = {width, height, bits};
    for (int i = 0; i < 3; ++i) {
        unsigned long value = strtoul(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || value == 0 || value > 65535) return 0;
        *values[i] = (DWORD)value;
    }
    return 1;
}

static int Report(LONG result)
{
    printf("ChangeDisplaySettings: %ld%s\n", (long)result,
           result == DISP_CHANGE_SUCCESSFUL ? " (changed)" : "");
    fflush(stdout);
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "reset") == 0) return Report(ChangeDisplaySettingsA(NULL, 0));
    if (argc != 5) return Usage();
    DWORD width, height, bits;
    if (!ParseMode(argv + 2, &width, &height, &bits)) return Usage();

    if (strcmp(argv[1], "set") == 0) {
        DEVMODEA mode;
        memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = width;
        mode.dmPelsHeight = height;
        mode.dmBitsPerPel = bits;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        return Report(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN));
    }
    if (strcmp(argv[1], "announce") == 0) {
        DWORD_PTR answer = 0;
        LRESULT sent = SendMessageTimeoutA(HWND_BROADCAST, WM_DISPLAYCHANGE, (WPARAM)bits,
                                           MAKELPARAM(width, height), SMTO_ABORTIFHUNG, 5000,
                                           &answer);
        printf("WM_DISPLAYCHANGE %lu bits, %lu x %lu: %s\n", (unsigned long)bits,
               (unsigned long)width, (unsigned long)height, sent ? "sent" : "not sent");
        fflush(stdout);
        return sent ? 0 : 1;
    }
    return Usage();
}
