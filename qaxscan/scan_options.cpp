// SPDX-License-Identifier: MIT
#include "scan_options.h"

#include <charconv>
#include <string_view>

const char* const USAGE_TEXT =
    "Usage: QaxScan [OPTION]... PATH...\n"
    "Checks every QAX archive named, and every file ending in .qax in the directories\n"
    "named, as QaxCheck does, and writes one line per archive, sorted by path.\n"
    "\n"
    "  -j, --jobs=N     check N archives at a time (default: one per usable processor)\n"
    "      --from=FILE  also check the NUL-separated paths in FILE (- for standard input)\n"
    "      --damaged    list only the archives that are not OK\n"
    "      --json       write JSON Lines instead of text lines\n"
    "  -q, --quiet      show neither the progress bar nor the summary\n"
    "  -h, --help       show this text and end\n"
    "      --version    show the version and end\n"
    "\n"
    "Exit status: 0 every archive OK, 1 any archive not OK, 2 usage error or output failure.\n";

namespace {

bool parse_jobs(std::string_view text, unsigned& jobs) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > MAXIMUM_JOBS) {
        return false;
    }
    jobs = value;
    return true;
}

ParsedCommandLine usage_error(std::string error) { return ParsedCommandLine{CommandLine::usage_error, {}, std::move(error)}; }

}  // namespace

ParsedCommandLine parse_command_line(int argc, char** argv) {
    ParsedCommandLine parsed{CommandLine::scan, {}, {}};
    ScanOptions& options = parsed.options;
    bool options_ended = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (options_ended || argument == "-" || !argument.starts_with('-')) {
            options.paths.emplace_back(argument);
            continue;
        }
        // An option's value follows after "=", joined to a short option, or as the next argument.
        std::string_view name = argument;
        std::string_view value;
        bool has_value = false;
        if (argument.starts_with("--")) {
            if (const auto equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                has_value = true;
            }
        } else if (argument.size() > 2) {
            name = argument.substr(0, 2);
            value = argument.substr(2);
            has_value = true;
        }
        const bool takes_value = name == "-j" || name == "--jobs" || name == "--from";
        if (takes_value && !has_value) {
            if (index + 1 == argc) {
                return usage_error("option " + std::string(name) + " needs a value");
            }
            value = argv[++index];
        } else if (!takes_value && has_value) {
            return usage_error("option " + std::string(name) + " takes no value");
        }
        if (name == "--") {
            options_ended = true;
        } else if (name == "-j" || name == "--jobs") {
            if (!parse_jobs(value, options.jobs)) {
                return usage_error("the number of jobs must be 1 to " + std::to_string(MAXIMUM_JOBS) + ", not '" +
                                   std::string(value) + "'");
            }
        } else if (name == "--from") {
            options.path_lists.emplace_back(value);
        } else if (name == "--damaged") {
            options.damaged_only = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "-q" || name == "--quiet") {
            options.quiet = true;
        } else if (name == "-h" || name == "--help") {
            parsed.kind = CommandLine::help;
        } else if (name == "--version") {
            if (parsed.kind != CommandLine::help) {
                parsed.kind = CommandLine::version;
            }
        } else {
            return usage_error("unknown option " + std::string(argument));
        }
    }
    if (parsed.kind == CommandLine::scan && options.paths.empty() && options.path_lists.empty()) {
        return usage_error("no archive or directory given");
    }
    return parsed;
}
