// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What the tests need from the system beyond the standard library and the programs'
// own platform seams, so that no test needs to know which system it runs on. A port
// is one file that defines every function below (test_platform_linux.cpp,
// test_platform_windows.cpp), picked by test_toolkit/CMakeLists.txt.

// Makes a pipe: `ends[0]` reads what `ends[1]` takes, and neither is inherited by a
// program started later unless it is made one of its standard streams. False when
// the system cannot make one.
bool make_pipe(int (&ends)[2]);

// The path of a device that takes no byte: every write to it fails as on a full
// disk. Null where the system has none; the tests of a full output skip there.
const char* always_full_device();

#ifndef _WIN32
// The bytes of a program's peak resident size, from the ru_maxrss its resource usage
// reports, which each system counts in its own unit.
std::uint64_t resident_bytes(long maximum_resident_set_size);
#endif
