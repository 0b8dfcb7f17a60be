// SPDX-License-Identifier: MIT
#include "qaxscan_program.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "archive_search.h"
#include "program_frame.h"
#include "program_output.h"
#include "result_lines.h"
#include "scan_options.h"
#include "scan_platform.h"
#include "scan_run.h"

namespace {

constexpr int STATUS_ALL_OK = 0;
constexpr int STATUS_NOT_ALL_OK = 1;
constexpr int STATUS_TROUBLE = 2;

// Writes `text` to standard output and writes it out; false when that failed.
bool print_all(const char* text) {
    write_output(text, std::strlen(text));
    return flush_output();
}

int output_failure(const std::string& reason) {
    std::fprintf(stderr, "QaxScan: standard output could not be written: %s\n", reason.c_str());
    return STATUS_TROUBLE;
}

// Adds the paths of every list to `paths`; false after printing why one cannot be read.
bool read_path_lists(const std::vector<std::string>& lists, std::vector<std::string>& paths) {
    for (const std::string& list : lists) {
        std::FILE* stream = stdin;
        if (list == "-") {
            set_standard_input_binary();
        } else {
            stream = std::fopen(list.c_str(), "rb");
        }
        int error = errno;
        bool read = false;
        if (stream != nullptr) {
            errno = 0;
            read = read_path_list(stream, paths);
            error = errno;
            if (stream != stdin) {
                std::fclose(stream);
            }
        }
        if (!read) {
            std::fprintf(stderr, "QaxScan: the list %s cannot be read: %s\n", list.c_str(),
                         error != 0 ? std::strerror(error) : "read error");
            return false;
        }
    }
    return true;
}

// The summary of a scan on standard error; false when it could not be written.
bool print_summary(const ScanOutcome& outcome, double seconds, OutputForm form) {
    std::string summary;
    append_summary_line(summary, outcome.totals, seconds, form);
    return std::fputs(summary.c_str(), stderr) >= 0 && std::fflush(stderr) == 0;
}

int scan(ScanOptions& options, std::chrono::steady_clock::time_point started) {
    if (!read_path_lists(options.path_lists, options.paths)) {
        return STATUS_TROUBLE;
    }
    if (options.jobs == 0) {
        options.jobs = usable_processor_count();
    }
    const std::vector<ScanItem> items = search_archives(options.paths, options.jobs);
    // Caught from the first archive on: a signal during the search, before any line,
    // ends the run at once.
    catch_stop_signals();

    const bool stderr_is_terminal = standard_error_is_terminal();
    const ScanOutcome outcome = run_scan(items, options, stderr_is_terminal && !options.quiet);
    if (!outcome.output_error.empty()) {
        return output_failure(outcome.output_error);
    }
    if (!outcome.trouble.empty()) {
        std::fprintf(stderr, "QaxScan: %s: the scan cannot go on\n", outcome.trouble.c_str());
        return STATUS_TROUBLE;
    }
    int status = outcome.totals.by_status[0] == outcome.totals.checked ? STATUS_ALL_OK : STATUS_NOT_ALL_OK;
    if (outcome.resources_lacked) {
        status = STATUS_TROUBLE;
    }
    if (!options.quiet) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
        // A summary that cannot be shown is a failure of the run, like lost output.
        if (!print_summary(outcome, seconds.count(), options.form)) {
            status = STATUS_TROUBLE;
        }
    }
    return status;
}

}  // namespace

int run_qaxscan(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    set_up_program_output();
    try {
        ParsedCommandLine command = parse_command_line(argc, argv);
        switch (command.kind) {
        case CommandLine::usage_error:
            std::fprintf(stderr, "QaxScan: %s\n%s", command.error.c_str(), usage_text().c_str());
            return STATUS_TROUBLE;
        case CommandLine::help:
            return print_all(usage_text().c_str()) ? STATUS_ALL_OK : output_failure(std::strerror(output_error()));
        case CommandLine::version: {
            char version[128];
            std::snprintf(version, sizeof version, "QaxScan %d.%02d\n", PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR);
            return print_all(version) ? STATUS_ALL_OK : output_failure(std::strerror(output_error()));
        }
        case CommandLine::scan:
            break;
        }
        return scan(command.options, started);
    } catch (const std::bad_alloc&) {
        // Every line written so far is whole; the rest cannot be had.
        std::fputs("QaxScan: out of memory: the scan cannot go on\n", stderr);
        return STATUS_TROUBLE;
    }
}
