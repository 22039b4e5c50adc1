// The display-change rule for windows; see display_change.h.
#include "display_change.h"

bool ModeChangeClosesWindow(const DesktopMode& before, const DesktopMode& after) {
    if (after.bitsPerPixel == 24) return true;
    if (after.bitsPerPixel == 8 && after.depth != before.depth) return true;
    return after.width < kKitWidth || after.height < kKitHeight;
}
