// The arithmetic of high-density desktops, shared by the platforms: the whole
// factor an X desktop's Xft.dpi asks for, the largest whole factor whose window
// still fits a desktop, and a size in the desktop's units turned into device
// pixels at a fractional scale (Windows DPI, Wayland's fractional scale). Pure.
#pragma once

// The decimal an X resource such as Xft.dpi holds ("192", "144.5", " 96 "): its
// value when it is a positive number below a million, otherwise 0.
double ReadDpiValue(const char* text);

// The whole factor of 96 DPI a desktop at `dpi` asks for, to the nearest with
// halves up (144 and up gives 2, 240 and up 3); 1 below 144, and for 0 (none).
int WholeScaleForDpi(double dpi);

// The largest whole factor, at most `wanted` and at least 1, at which
// frameWidth x frameHeight times the factor fits within width x height.
int WholeScaleThatFits(int wanted, int frameWidth, int frameHeight, int width, int height);

// `units` of the desktop at a scale of numerator / denominator, in device
// pixels, rounded to the nearest with halves up (as Windows' MulDiv and the
// Wayland fractional-scale protocol round). At least 1 for a positive size.
int ScaledLength(int units, int numerator, int denominator);
