// SPDX-License-Identifier: MIT
// The processor half of platform.h for Linux on 64-bit ARM: the kernel reports the
// processor's features in the auxiliary vector.
#include <sys/auxv.h>

#include "platform.h"

bool processor_multiplies_polynomials() { return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0; }
