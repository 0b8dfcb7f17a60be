// SPDX-License-Identifier: MIT
#include "platform_windows_text.h"

#include <windows.h>

#include <climits>

// Converts between UTF-8 and UTF-16 with two system calls, one for the length and one to fill a
// string of that size. Empty or oversized input and a failed length call all give an empty string.
// Error messages are fetched and trimmed in UTF-16, then take the same conversion.
std::wstring wide_text(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 0), L'\0');
    if (wide_length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
    }
    return wide;
}

std::string utf8_text(std::wstring_view text) {
    // A UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair 4 for its two), so the output
    // length fits an int.
    if (text.empty() || text.size() > INT_MAX / 3) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8_length > 0 ? utf8_length : 0), '\0');
    if (utf8_length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8_length, nullptr, nullptr);
    }
    return utf8;
}

std::string system_error_text(unsigned long code) {
    wchar_t text[512];
    // Inserts such as %1 stay unexpanded, as no arguments are passed; a failure returns length 0
    // and so an empty text.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text / sizeof text[0], nullptr);
    std::wstring_view reason(text, length);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                               reason.back() == L'.' || reason.back() == L'\u3002')) {
        reason.remove_suffix(1);
    }
    return utf8_text(reason);
}
