// SPDX-License-Identifier: MIT
#include "qaxinfo_program.h"

int main(int argc, char** argv) { run_qaxinfo(argc, argv); }
