// SPDX-License-Identifier: MIT
// Writes the fuzz targets' seed corpora: write_fuzz_corpus fuzz/corpus replaces
// every seed file under fuzz/corpus/<target>/ with the builder's current output.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "fuzz_seeds.h"
#include "tool_command_line.h"

int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 1,
                         "usage: write_fuzz_corpus CORPUS_DIRECTORY\n"
                         "Replaces every seed file under CORPUS_DIRECTORY/TARGET/ with the archive builder's\n"
                         "current output; the committed corpora are in fuzz/corpus.\n");
    try {
        for (const FuzzSeed& seed : fuzz_seeds()) {
            const std::filesystem::path directory = std::filesystem::path(argv[1]) / seed.target;
            std::filesystem::create_directories(directory);
            write_file(directory / seed.name, seed.bytes);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
