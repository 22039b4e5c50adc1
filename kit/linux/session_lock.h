// One copy per Wayland session, whichever display system a copy shows its window
// through: a lock file in $XDG_RUNTIME_DIR named after the Wayland display, held
// with flock while the copy runs. The kernel lets go of it when the process ends,
// however it ends, so a killed copy never blocks the next start; the file itself
// stays, harmless. A copy on X takes it too when it runs inside a Wayland session
// (XWayland), beside the X selection of kit/x11/single_instance.cpp.
#pragma once

enum class SessionLock { Taken, HeldByAnother, NoSession };

// NoSession when there is no Wayland session to speak of (WAYLAND_DISPLAY unset,
// unless `wayland` says the program will use the default one) or no usable
// $XDG_RUNTIME_DIR; the program then runs on the other checks alone.
SessionLock TakeSessionLock(const char* windowClass, bool wayland);
void ReleaseSessionLock();  // safe when nothing was taken
