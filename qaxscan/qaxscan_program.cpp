// SPDX-License-Identifier: MIT
#include "qaxscan_program.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "archive_search.h"
#include "catalog_reader.h"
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
            stream = open_stream_for_reading(list);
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

// Reads the catalogue `name`, open as `stream`, into `records` and closes it; false
// with `complaint` saying why it cannot be read or is no catalogue, naming the line.
bool read_catalog_stream(const std::string& name, std::FILE* stream, CatalogRecords& records, std::string& complaint) {
    CatalogReading reading;
    // The size of a regular file; a pipe has none.
    if (std::fseek(stream, 0, SEEK_END) == 0) {
        const long size = std::ftell(stream);
        reading.expected_bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    std::rewind(stream);
    std::string error;
    std::string line;  // the part of a line read so far
    char buffer[64 * 1024];
    bool read = true;
    errno = 0;
    for (std::size_t length; read && (length = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        std::string_view chunk(buffer, length);
        for (std::size_t end; read && (end = chunk.find('\n')) != std::string_view::npos;
             chunk.remove_prefix(end + 1)) {
            if (line.empty()) {
                read = read_catalog_line(reading, chunk.substr(0, end), error);
            } else {
                line += chunk.substr(0, end);
                read = read_catalog_line(reading, line, error);
                line.clear();
            }
        }
        if (read) {
            line += chunk;
        }
    }
    const int read_error = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    if (read && read_error != 0) {
        complaint = "QaxScan: the catalogue " + name + " cannot be read: " + std::strerror(read_error) + "\n";
        return false;
    }
    if (read && !line.empty()) {
        ++reading.lines;
    }
    if (!read || !finish_catalog_reading(reading, !line.empty(), error)) {
        complaint = "QaxScan: " + name + ", " + error + "\n";
        return false;
    }
    records = std::move(reading.records);
    return true;
}

// The summary of a scan on standard error; false when it could not be written.
bool print_summary(const ScanOutcome& outcome, double seconds, OutputForm form) {
    std::string summary;
    append_summary_line(summary, outcome.totals, seconds, form);
    return std::fputs(summary.c_str(), stderr) >= 0 && std::fflush(stderr) == 0;
}

int scan(ScanOptions& options, std::chrono::steady_clock::time_point started) {
    std::vector<std::string> paths;
    for (const std::string& argument : options.paths) {
        add_path_argument(argument, paths);
    }
    options.paths = std::move(paths);
    // The catalogue is read while the archives are searched for, and before any is
    // checked: where it is none, nothing is written.
    CatalogRecords earlier;
    const bool comparing = !options.compare_with.empty();
    bool catalogue_read = true;
    std::string complaint;
    std::thread reading;
    // Joined however the search ends, by an exception too.
    struct JoinedAtEnd {
        std::thread& thread;
        ~JoinedAtEnd() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joined_at_end{reading};
    if (comparing) {
        std::FILE* stream = open_stream_for_reading(options.compare_with);
        if (stream == nullptr) {
            std::fprintf(stderr, "QaxScan: the catalogue %s cannot be read: %s\n", options.compare_with.c_str(),
                         std::strerror(errno));
            return STATUS_TROUBLE;
        }
        const auto read = [&, stream] {
            try {
                catalogue_read = read_catalog_stream(options.compare_with, stream, earlier, complaint);
            } catch (const std::bad_alloc&) {
                catalogue_read = false;
                complaint = "QaxScan: out of memory: the scan cannot go on\n";
            }
        };
        // Without a thread to spare, it is read first.
        try {
            reading = std::thread(read);
        } catch (const std::system_error&) {
            read();
        }
    }
    if (!read_path_lists(options.path_lists, options.paths)) {
        return STATUS_TROUBLE;
    }
    if (options.jobs == 0) {
        options.jobs = usable_processor_count();
    }
    const std::vector<ScanItem> items = search_archives(options.paths, options.jobs);
    if (comparing) {
        if (reading.joinable()) {
            reading.join();
        }
        if (!catalogue_read) {
            std::fputs(complaint.c_str(), stderr);
            return STATUS_TROUBLE;
        }
    }
    // Caught from the first archive on: a signal during the search, before any line,
    // ends the run at once.
    catch_stop_signals();

    const bool stderr_is_terminal = standard_error_is_terminal();
    const ScanOutcome outcome = run_scan(items, options, stderr_is_terminal && !options.quiet,
                                         comparing ? &earlier : nullptr);
    if (!outcome.output_error.empty()) {
        return output_failure(outcome.output_error);
    }
    if (!outcome.trouble.empty()) {
        std::fprintf(stderr, "QaxScan: %s: the scan cannot go on\n", outcome.trouble.c_str());
        return STATUS_TROUBLE;
    }
    const bool none_missing = outcome.totals.changes.changed[static_cast<std::size_t>(Change::missing)] == 0;
    int status = outcome.totals.by_status[0] == outcome.totals.checked && none_missing ? STATUS_ALL_OK
                                                                                       : STATUS_NOT_ALL_OK;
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
        case CommandLine::sql_table: {
            std::string table;
            append_sqlite_table(table);
            return print_all(table.c_str()) ? STATUS_ALL_OK : output_failure(std::strerror(output_error()));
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
