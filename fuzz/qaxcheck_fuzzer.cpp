// SPDX-License-Identifier: MIT
// QaxCheck's whole run over an arbitrary file, as a process of its own, once
// reading it through a mapping and once through the stream: every outcome must be
// one of the program's documented statuses, with nothing on
// standard error, and its verdict and every line it prints must be the ones that
// this harness's own reading of the file gives. Above all, the OK line is printed
// only for a file whose every CRC truly matches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "program_in_child.h"
#include "qaxcheck_program.h"
#include "reference_check.h"

namespace {

bool documented_status(int status) {
    switch (status) {
    case 0:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void check_run(const ChildRun& run, const std::uint8_t* data, std::size_t size) {
    if (run.signal != 0 || !documented_status(run.status)) {
        report_bad_run(run, "QaxCheck crashed or ended with an undocumented status");
    }
    if (!run.err.empty()) {
        report_bad_run(run, "QaxCheck wrote to standard error");
    }
    const ExpectedCheck expected = reference_qaxcheck(data, size, run.name);
    const bool says_ok = run.out.find(" is OK!") != std::string::npos;
    if (says_ok && expected.status != 0) {
        report_bad_run(run, "QaxCheck declared a damaged file OK");
    }
    if (run.status != expected.status) {
        report_bad_run(
            run,
            ("QaxCheck's status differs from the file's true verdict, " + std::to_string(expected.status)).c_str());
    }
    if (!ends_with(run.out, expected.output) ||
        !is_banner(run.out.substr(0, run.out.size() - expected.output.size()), "QaxCheck")) {
        report_bad_run(run,
                       ("QaxCheck's output differs from the expected, after the banner:\n" + expected.output).c_str());
    }
}

// Each way of reading the file is held to the same expected verdict, byte for byte.
constexpr ProgramEntry BOTH_READING_PATHS[] = {
    [](int argc, char** argv) { run_qaxcheck(argc, argv, AllowedPaths::mapped_where_possible); },
    [](int argc, char** argv) { run_qaxcheck(argc, argv, AllowedPaths::streamed_only); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const ProgramEntry entry : BOTH_READING_PATHS) {
        check_run(run_program_in_child(entry, data, size), data, size);
    }
    return 0;
}
