// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Unless `holds`, prints `what` (and `detail`, when there is one) to standard error
// and aborts, so that the fuzzer keeps the input as a crash.
void expect(bool holds, const char* what, const std::string& detail = {});
