// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Windows names files and passes arguments in UTF-16; the programs hold every text
// in UTF-8. These convert at that edge (Windows builds only). A sequence that is
// not valid in its encoding becomes U+FFFD.

// `text` (UTF-8) in UTF-16, ended by a NUL for the system's calls.
std::wstring wide_text(std::string_view text);

// `text` (UTF-16) in UTF-8.
std::string utf8_text(std::wstring_view text);

// The system's text for its error `code`, in UTF-8, in the language of the system,
// without its line end or its closing full stop ('.' or the ideographic one): the
// messages that hold it end in their own. Empty where the system has none.
std::string system_error_text(unsigned long code);
