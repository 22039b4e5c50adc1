// The tracked back buffer; see draw_target.h. One tracker for the one target
// there is, shared by the drawing operations, present and the hold.
#include "draw_target.h"

#include "../platform.h"

namespace {
FrameDamage g_damage;
}  // namespace

FrameDamage& TrackedFrame() { return g_damage; }

FrameRect FinishFrame() { return g_damage.Finish(PlatformBackBuffer()); }

void ForgetLastFrame() { g_damage.Forget(); }

void ResetDrawing() { g_damage = FrameDamage{}; }
