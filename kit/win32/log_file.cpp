// The log's file on Windows: made afresh at start without following a reparse
// point (a symbolic link or junction), kept open with others allowed only to
// read it, one WriteFile per line, checked by name against the open file before
// each line, and cut back through the open file itself. Also the program's name,
// which the log's lines on standard error carry. What is written, and when it
// stops, is kit/shared/kit_log.cpp's.
#include "windows_lean.h"  // first: the other Windows headers need it

#include "../platform.h"
#include "system_message.h"

namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;

// The volume and the file's index on it: what tells one file from another,
// whatever names lead to it.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

const char* PlatformProgramName() {
    static const std::string name = [] {
        char path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string full(path, length < MAX_PATH ? length : 0);
        const size_t slash = full.find_last_of("\\/");
        std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos) base.resize(dot);
        return base.empty() ? std::string("brelvo") : base;
    }();
    return name.c_str();
}

bool PlatformLogCreate(const char* name) {
    // DeleteFile removes a reparse point itself, never what it leads to.
    // CREATE_NEW then refuses anything at the name, a link made meanwhile
    // included, and FILE_FLAG_OPEN_REPARSE_POINT keeps it from following one.
    // Writing data (not only appending) lets the file be cut back; others may
    // read it while it is written, but not write, rename or delete it.
    DeleteFileA(name);
    HANDLE file = CreateFileA(name, FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES |
                                        SYNCHRONIZE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    g_file = file;
    return true;
}

// Windows itself lets nobody replace the file while it is open; under Wine a
// Unix program can, and Wine's file index is the Unix inode, so the comparison
// holds there too.
bool PlatformLogStillOurs(const char* name, std::string* why) {
    BY_HANDLE_FILE_INFORMATION ours{};
    SetLastError(0);
    if (g_file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(g_file, &ours)) {
        *why = "its file can no longer be looked at: " + SystemMessage(GetLastError());
        return false;
    }
    // Only its attributes are asked for, which no sharing rule refuses.
    SetLastError(0);
    HANDLE named = CreateFileA(name, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        *why = "its name leads nowhere now: " + SystemMessage(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(named, &info) != 0;
    CloseHandle(named);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = "a link has taken its place";
        return false;
    }
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !SameFile(ours, info)) {
        *why = "something else has taken its place";
        return false;
    }
    return true;
}

int64_t PlatformLogWrite(const char* data, size_t size, std::string* why) {
    if (g_file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    SetLastError(0);
    const BOOL done = WriteFile(g_file, data, static_cast<DWORD>(size), &written, nullptr);
    if (!done) {
        *why = SystemMessage(GetLastError());  // ERROR_DISK_FULL, say
        return written > 0 ? static_cast<int64_t>(written) : -1;
    }
    // A write that took less than asked and said nothing (Wine passes a short
    // write on as a success): a full disk says so itself. The log is in the
    // working directory (a null name would ask about its drive's root instead,
    // which under Wine is another file system than a folder mounted under it).
    ULARGE_INTEGER available{};
    if (written < size && GetDiskFreeSpaceExA(".", &available, nullptr, nullptr) &&
        available.QuadPart == 0)
        *why = SystemMessage(ERROR_DISK_FULL);
    return static_cast<int64_t>(written);
}

void PlatformLogClose(uint64_t size) {
    if (g_file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (SetFilePointerEx(g_file, at, nullptr, FILE_BEGIN)) SetEndOfFile(g_file);
    CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
}
