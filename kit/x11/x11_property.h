// Reading an X window property of 32-bit items (atoms, windows, states), which
// Xlib hands over as longs whatever the item's own size. Leaves out other formats.
#pragma once
#include <X11/Xlib.h>

#include <vector>

// The property's items, at most maxItems of them; empty when the property is
// missing, of another type or not of format 32.
std::vector<unsigned long> ReadLongProperty(Display* display, Window window, Atom property,
                                            Atom type, long maxItems);
