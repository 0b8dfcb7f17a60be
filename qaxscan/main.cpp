// SPDX-License-Identifier: MIT
#include "qaxscan_program.h"

int main(int argc, char** argv) { return run_qaxscan(argc, argv); }
