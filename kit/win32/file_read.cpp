// Files on Windows: reading a picture file whole without ever blocking on a
// pipe or device, and the absolute path a picture is reloaded from. Decoding the
// bytes is kit/shared/picture_decode.cpp's; the log's file is log_file.cpp's.
// Names are in the ANSI code page, as the program hands them over.
#include "windows_lean.h"  // first: the other Windows headers need it

#include <algorithm>
#include <utility>

#include "../platform.h"
#include "system_message.h"

namespace {

bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string PlatformAbsolutePath(const std::string& name) {
    const DWORD needed = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return name;  // reload will try the bare name
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return name;
    full.resize(length);
    return full;
}

bool PlatformReadFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                      bool* missing, std::string* why) {
    *missing = false;
    SetLastError(0);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        *missing = IsMissing(error);
        return Fail(why, "cannot open: " + SystemMessage(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail(why, "is a directory, not a file");
    SetLastError(0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *missing = IsMissing(error);
        return Fail(why, "cannot open: " + SystemMessage(error));
    }
    struct HandleCloser {
        HANDLE handle;
        ~HandleCloser() { CloseHandle(handle); }
    } closer{file};

    if (GetFileType(file) != FILE_TYPE_DISK)
        return Fail(why, "is not a regular file (a pipe or device)");
    LARGE_INTEGER size{};
    SetLastError(0);
    if (!GetFileSizeEx(file, &size))
        return Fail(why, "cannot find its size: " + SystemMessage(GetLastError()));
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > maxBytes)
        return Fail(why, "is " + std::to_string(size.QuadPart) + " bytes, more than the " +
                             std::to_string(maxBytes) + "-byte limit");
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t filled = 0;
    // The file may change size while it is read: take what it has, up to the
    // limit, reading past the size found only in chunks.
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= maxBytes) {
                uint8_t probe = 0;
                DWORD got = 0;
                if (ReadFile(file, &probe, 1, &got, nullptr) && got > 0)
                    return Fail(why, "grew past the " + std::to_string(maxBytes) +
                                         "-byte limit while being read");
                break;
            }
            bytes.resize(bytes.size() + std::min<size_t>(65536, maxBytes - bytes.size()));
        }
        const size_t room = std::min<size_t>(bytes.size() - filled, 1u << 30);
        DWORD got = 0;
        SetLastError(0);
        if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(room), &got, nullptr))
            return Fail(why, "cannot read: " + SystemMessage(GetLastError()));
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    *out = std::move(bytes);
    return true;
}
