// SPDX-License-Identifier: MIT
#include "fuzz_seeds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The committed corpora are exactly what the builder makes, so they can always be
// written anew (write_fuzz_corpus) and never drift from the archive layout.
TEST(FuzzSeeds, TheCommittedCorporaHoldTheBuildersSeeds) {
    const std::filesystem::path corpus = FUZZ_CORPUS_DIRECTORY;
    for (const FuzzSeed& seed : fuzz_seeds()) {
        const auto path = corpus / seed.target / seed.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path << ": run write_fuzz_corpus fuzz/corpus";
        EXPECT_EQ(read_bytes(path), seed.bytes) << path << ": run write_fuzz_corpus fuzz/corpus";
    }
}

}  // namespace
