// SPDX-License-Identifier: MIT
#include "qaxcheck_program.h"

int main(int argc, char** argv) { run_qaxcheck(argc, argv); }
