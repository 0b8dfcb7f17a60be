// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "archive_builder.h"

// One file of a fuzz target's seed corpus, kept in fuzz/corpus/<target>/<name>.
struct FuzzSeed {
    std::string target;
    std::string name;
    Bytes bytes;
};

// Every seed of every fuzz target, made by the test archive builder; the same on
// every call, so the committed corpora can be written anew and compared.
std::vector<FuzzSeed> fuzz_seeds();
