// Texts for Win32 error codes and COM results, read from the system's message
// table (FormatMessage), so the log names the cause in words and not only as a
// number a user would have to look up.
#include "system_message.h"

#include <cstdio>

namespace {

// The message table's text, on one line without the closing full stop; empty
// when the system has none.
std::string FromMessageTable(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) LocalFree(text);
    for (char& c : message)
        if (c == '\r' || c == '\n') c = ' ';
    while (!message.empty() && (message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

std::string SystemMessage(DWORD error) {
    const std::string number = "(error " + std::to_string(error) + ")";
    if (error == ERROR_SUCCESS) return "the system gave no reason " + number;
    const std::string text = FromMessageTable(error);
    return text.empty() ? number : text + " " + number;
}

std::string HresultMessage(HRESULT result) {
    char number[32];
    std::snprintf(number, sizeof number, "(HRESULT 0x%08lX)", static_cast<unsigned long>(result));
    const std::string text = FromMessageTable(static_cast<DWORD>(result));
    return text.empty() ? std::string(number) : text + " " + number;
}
