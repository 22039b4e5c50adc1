// One copy of a kit program per desktop session on Windows. Two signs of another
// copy count: a top-level window of the kit's class (any program built on the
// kit), and the kit's named mutex, which a copy holds from its check until shut
// down, before it has a window at all, so two copies started in the same instant
// cannot both go on. Windows drops the mutex the moment its holder dies, however
// it dies.
#include <string>

#include "../platform.h"
#include "windows_lean.h"

namespace {

HANDLE g_claim = nullptr;

}  // namespace

bool PlatformAnotherCopyRuns() {
    if (g_claim != nullptr) return false;  // already ours
    if (FindWindowA(kKitWindowClass, nullptr) != nullptr) return true;
    const std::string name = std::string("Local\\") + kKitWindowClass + " instance claim";
    // Cleared first: only this call's own code tells a claim that existed already.
    SetLastError(0);
    HANDLE claim = CreateMutexA(nullptr, FALSE, name.c_str());
    if (claim == nullptr) return false;  // no claim to be had: the window check alone decides
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return true;
    }
    g_claim = claim;
    return false;
}

void PlatformReleaseCopyClaim() {
    if (g_claim != nullptr) CloseHandle(g_claim);
    g_claim = nullptr;
}
