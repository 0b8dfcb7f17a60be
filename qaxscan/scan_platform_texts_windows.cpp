// SPDX-License-Identifier: MIT
// Paths and texts on Windows: the backslash separates folders, and the system's
// texts are in its code page.
#include <windows.h>

#include <climits>

#include "scan_platform_texts.h"

bool backslash_separates_folders() { return true; }

bool system_texts_are_utf8() { return false; }

std::string text_in_utf8(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX / 4) {
        return text;
    }
    const int length = static_cast<int>(text.size());
    std::wstring wide(text.size(), L'\0');
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length);
    if (wide_length <= 0) {
        return text;
    }
    std::string utf8(static_cast<std::size_t>(wide_length) * 3, '\0');
    const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(),
                                                static_cast<int>(utf8.size()), nullptr, nullptr);
    if (utf8_length <= 0) {
        return text;
    }
    utf8.resize(static_cast<std::size_t>(utf8_length));
    return utf8;
}
