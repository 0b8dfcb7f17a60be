// SPDX-License-Identifier: MIT
#include "qaxcheck_program.h"

#include <charconv>
#include <string>

#include "archive_verification.h"
#include "exit_status.h"
#include "program_frame.h"
#include "program_output.h"

namespace {

// " Testing file %s ... %02d\r" for every track: the text up to the number is laid
// out once, so each line costs a few stores and one write to standard output (one
// system call on a terminal) instead of a format parsed anew for every track.
struct ProgressLine {
    std::string text;
    std::size_t number_at;
};

ProgressLine make_progress_line(const std::string& archive_name) {
    ProgressLine line{" Testing file " + archive_name + " ... ", 0};
    line.number_at = line.text.size();
    // Room for the longest number, "-32768", and the carriage return, so that no
    // line allocates.
    line.text.reserve(line.number_at + 7);
    return line;
}

void print_progress(void* progress_line, std::int16_t track_number) {
    ProgressLine& line = *static_cast<ProgressLine*>(progress_line);
    char number[8];
    char* end = number;
    // %02d: at least two digits, the sign counting toward the width, so 5 is 05 and -5 is -5.
    if (track_number >= 0 && track_number < 10) {
        *end++ = '0';
    }
    end = std::to_chars(end, number + sizeof number, track_number).ptr;
    *end++ = '\r';
    line.text.resize(line.number_at);
    line.text.append(number, end);
    write_output(line.text.data(), line.text.size());
}

// One archive is checked per run; the reader is too large for the stack.
ArchiveReader reader;

}  // namespace

void run_qaxcheck(int argc, char** argv, AllowedPaths allowed_paths) {
    const std::string name = start_program("QaxCheck", argc, argv);
    ProgressLine progress = make_progress_line(name);
    reader.options.allowed_paths = allowed_paths;
    const ArchiveVerdict verdict = verify_archive(name.c_str(), reader, print_progress, &progress);
    if (verdict.status == ExitStatus::ok) {
        // The 33 blanks wipe out the rest of the last progress line; kept byte for byte
        // because scripts compare the output.
        print_output(" File %s is OK!                                 \n\n", name.c_str());
        finish(ExitStatus::ok);
    }
    fail_with_verdict(verdict, name.c_str());
}
