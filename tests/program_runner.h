#pragma once

#include <string>
#include <vector>

// What one run of a program left behind.
struct ProgramRun {
    std::string out;  // everything written to standard output, byte for byte
    std::string err;  // everything written to standard error
    int status;       // the exit status, or 128 plus the signal that ended it
};

// Runs the program at `path` with `arguments` (argv[1] onward, passed as they are,
// with no shell between) in the current environment and waits for it to end.
ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments);

// The text that printf would print for `format` and its arguments.
std::string formatted(const char* format, ...);

// `text` as a program writes it to standard output on this platform, where each
// "\n" is the platform's line end. Every expected output goes through this.
std::string platform_text(const std::string& text);

// The banner both programs print first, for `program_name`.
std::string banner(const std::string& program_name);
