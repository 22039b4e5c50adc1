// The browser's names for physical keys (KeyboardEvent.code, which keeps the
// keypad apart from the arrows whatever the layout) in the kit's key numbering.
// Pure table.
#pragma once
#include <string_view>

// The kit's code (0-255) of the key the browser calls `code`, or -1 when no
// kit code stands for it.
int KeyCodeForDomCode(std::string_view code);
