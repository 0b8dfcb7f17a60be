// SPDX-License-Identifier: MIT
// A program linked with every object of qaxscan_core and nothing but what its target
// names: QaxScan's entry, asked for its version.
#include "qaxscan_program.h"

int main() {
    char program[] = "QaxScan";
    char option[] = "--version";
    char* arguments[] = {program, option, nullptr};
    return run_qaxscan(2, arguments);
}
