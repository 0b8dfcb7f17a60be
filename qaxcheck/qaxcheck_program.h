// SPDX-License-Identifier: MIT
#pragma once

// The whole of QaxCheck behind its entry, callable from a harness as well as from
// main: runs the program on `argc` and `argv` as main receives them and ends the
// process with the program's exit status. Never returns.
[[noreturn]] void run_qaxcheck(int argc, char** argv);
