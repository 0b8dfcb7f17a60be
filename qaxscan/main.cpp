// SPDX-License-Identifier: MIT
#include "platform.h"
#include "qaxscan_program.h"

// Passes argc and argv through take_arguments_in_utf8 before run_qaxscan parses them.
int main(int argc, char** argv) {
    take_arguments_in_utf8(argc, argv);
    return run_qaxscan(argc, argv);
}
