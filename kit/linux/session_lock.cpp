// The lock of session_lock.h.
#include "session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

int g_fd = -1;

// The socket's name as a file name: an absolute WAYLAND_DISPLAY keeps only its
// last part, so the lock always lands in the runtime directory itself.
std::string LockName(const char* windowClass, std::string display) {
    const size_t slash = display.find_last_of('/');
    if (slash != std::string::npos) display = display.substr(slash + 1);
    if (display.empty() || display == "." || display == "..") display = "wayland-0";
    return std::string(windowClass) + "-" + display + ".lock";
}

}  // namespace

SessionLock TakeSessionLock(const char* windowClass, bool wayland) {
    if (g_fd >= 0) return SessionLock::Taken;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const bool named = display != nullptr && *display != '\0';
    if (runtime == nullptr || runtime[0] != '/' || (!named && !wayland))
        return SessionLock::NoSession;
    // Only a directory of the session's user that no one else may write to: one
    // anyone may write to could hold someone else's file under the lock's name.
    struct stat dir {};
    if (stat(runtime, &dir) != 0 || !S_ISDIR(dir.st_mode) || (dir.st_mode & 022) != 0 ||
        (dir.st_uid != getuid() && getuid() != 0))
        return SessionLock::NoSession;
    const std::string path =
        std::string(runtime) + "/" + LockName(windowClass, named ? display : "wayland-0");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return SessionLock::NoSession;
    int taken;
    do {
        taken = flock(fd, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? SessionLock::HeldByAnother : SessionLock::NoSession;
    }
    g_fd = fd;
    return SessionLock::Taken;
}

void ReleaseSessionLock() {
    if (g_fd < 0) return;
    close(g_fd);  // closing the only descriptor lets go of the lock
    g_fd = -1;
}
