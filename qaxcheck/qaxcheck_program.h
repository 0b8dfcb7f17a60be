// SPDX-License-Identifier: MIT
#pragma once

#include "archive_reader.h"

// The whole of QaxCheck behind its entry, callable from a harness as well as from
// main: runs the program on `argc` and `argv` as main receives them, reading the
// archive in the ways `allowed_paths` allows, and ends the process with the
// program's exit status. Never returns.
[[noreturn]] void run_qaxcheck(int argc, char** argv, AllowedPaths allowed_paths);
