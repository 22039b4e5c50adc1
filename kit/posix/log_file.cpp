// The log's file on POSIX (Linux, and the web page's in-memory file system):
// made afresh at start without following a link, kept open, one write(2) per
// line, checked by name against the open file before each line, and cut back
// through the open file itself. Also the program's name, which the log's lines
// on standard error carry. What is written, and when it stops, is
// kit/shared/kit_log.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace {

int g_fd = -1;

}  // namespace

const char* PlatformProgramName() { return program_invocation_short_name; }

bool PlatformLogCreate(const char* name) {
    // unlink removes a link itself, never what it points to. O_EXCL then refuses
    // anything at the name, a link planted meanwhile included, and O_NOFOLLOW
    // says so twice. The mode is what fopen gives under the umask.
    unlink(name);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    if (fd < 0) return false;
    g_fd = fd;
    return true;
}

bool PlatformLogStillOurs(const char* name, std::string* why) {
    struct stat ours {};
    struct stat named {};
    if (g_fd < 0 || fstat(g_fd, &ours) != 0) {
        *why = std::string("its file can no longer be looked at: ") + std::strerror(errno);
        return false;
    }
    if (lstat(name, &named) != 0) {
        *why = std::string("its name leads nowhere now: ") + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(named.st_mode)) {
        *why = "a link has taken its place";
        return false;
    }
    if (!S_ISREG(named.st_mode) || named.st_dev != ours.st_dev || named.st_ino != ours.st_ino) {
        *why = "something else has taken its place";
        return false;
    }
    return true;
}

int64_t PlatformLogWrite(const char* data, size_t size, std::string* why) {
    if (g_fd < 0) return -1;
    ssize_t written;
    do {
        written = write(g_fd, data, size);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // A regular file takes less than asked only when it cannot take more; the
    // reason would come with the next write, which is not made. A full file
    // system says so itself.
    struct statvfs space {};
    if (static_cast<size_t>(written) < size && fstatvfs(g_fd, &space) == 0 && space.f_bavail == 0)
        *why = std::strerror(ENOSPC);
    return written;
}

void PlatformLogClose(uint64_t size) {
    if (g_fd < 0) return;
    int cut;
    do {
        cut = ftruncate(g_fd, static_cast<off_t>(size));
    } while (cut != 0 && errno == EINTR);
    close(g_fd);
    g_fd = -1;
}
