// Files on POSIX: reading a picture file whole without ever blocking, and the
// absolute path a picture is reloaded from. Decoding the bytes is
// kit/shared/picture_decode.cpp's; the log's file is log_file.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "../platform.h"

namespace {

bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

}  // namespace

std::string PlatformAbsolutePath(const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return name;  // a vanished working directory: reload will try the bare name
    }
    return std::string(buffer.data()) + "/" + name;
}

bool PlatformReadFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                      bool* missing, std::string* why) {
    *missing = false;
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *missing = error == ENOENT;
        return Fail(why, std::string("cannot open: ") + std::strerror(error));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};

    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return Fail(why, std::string("cannot stat: ") + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return Fail(why, "is a directory, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(why, "is not a regular file (a FIFO, socket or device)");
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        return Fail(why, "is " + std::to_string(info.st_size) + " bytes, more than the " +
                             std::to_string(maxBytes) + "-byte limit");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // The file may change size while it is read: take what it has, up to the
    // limit, growing in chunks only past the size fstat gave.
    uint8_t chunk[65536];
    for (;;) {
        const bool inPlace = filled < bytes.size();
        uint8_t* target = inPlace ? bytes.data() + filled : chunk;
        const size_t room = inPlace ? bytes.size() - filled : sizeof chunk;
        const ssize_t got = read(fd, target, room);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(why, std::string("cannot read: ") + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        const auto count = static_cast<size_t>(got);
        if (!inPlace) {
            if (count > maxBytes - filled) {
                return Fail(why, "grew past the " + std::to_string(maxBytes) +
                                     "-byte limit while being read");
            }
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        filled += count;
    }
    bytes.resize(filled);
    *out = std::move(bytes);
    return true;
}
