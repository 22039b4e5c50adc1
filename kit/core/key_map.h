// The kit's key numbering (DirectInput scan codes, 0-255) mapped to USB HID
// keyboard usages, which is also how SDL numbers its scancodes. Pure table.
#pragma once

// The USB HID usage (or SDL's own number above 255 for media keys) of the key
// with this code, or -1 when no PC keyboard key has the code.
int UsbUsageForKeyCode(int keyCode);

// The Linux input (evdev) number of the key with this code, or -1 where it has
// none we rely on. X servers using evdev key codes number each key this plus 8.
int EvdevKeycodeForKeyCode(int keyCode);
