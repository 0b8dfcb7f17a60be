// SPDX-License-Identifier: MIT
#pragma once

// The whole of QaxScan behind its entry: runs the program on `argc` and `argv` as
// main receives them and returns its exit status (0 every archive OK, 1 any not OK,
// 2 a usage error or output that could not be written).
int run_qaxscan(int argc, char** argv);
