// Ending the kit when its display is lost; see lost_display.h. Beside
// window_life.cpp's ShutDown, and like it at the top of the shared kit.
#include "lost_display.h"

#include <cstdlib>

#include "hold.h"
#include "kit_log.h"
#include "presenting.h"

void EndForLostDisplay(const std::string& reason) {
    static bool ending = false;
    if (ending) std::_Exit(kLostDisplayExitCode);
    ending = true;
    KitLog("%s", reason.c_str());
    if (KitRunning()) {
        {
            LogSection section("ShutDown");
            EndPresenting();
            EndKitLife();
        }
        KitLog("shut down");
    }
    KitTell("%s", reason.c_str());
    // Nothing else of the process may run: whatever exit handlers the display's
    // libraries left would talk to the dead connection again. The log is
    // written through as it goes, and standard error is unbuffered.
    std::_Exit(kLostDisplayExitCode);
}
