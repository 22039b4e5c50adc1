// The drawing operations' side of present (drawing.cpp): a clear is kept pending
// until something shows whether it is needed at all.
#pragma once

// Carries out a pending clear; present calls it before showing a frame.
void SettlePendingClear();
