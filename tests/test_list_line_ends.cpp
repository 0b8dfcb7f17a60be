// SPDX-License-Identifier: MIT
// Test executables on Windows write their own reports with bare "\n" line ends:
// CTest reads the test list an executable prints, splits it at "\n" and would keep
// the "\r" of a text-mode line end in every test name. The programs under test are
// not touched by this; they keep their text-mode standard output.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const int standard_output_mode = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
