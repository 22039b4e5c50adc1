/*
 * Reads a whole list-like property in one request and hands it back as a vector, so that callers
 * have no Xlib memory to free.
 */
#include "x11_property.h"

std::vector<unsigned long> ReadLongProperty(Display* display, Window window, Atom property,
                                            Atom type, long maxItems) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType,
                           &format, &count, &remaining, &data) != Success)
        return items;
    if (data != nullptr && actualType == type && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    // Xlib can allocate data even when the type did not match, so it is freed whether or not items
    // were copied.
    if (data != nullptr) XFree(data);
    return items;
}
