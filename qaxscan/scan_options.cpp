// SPDX-License-Identifier: MIT
#include "scan_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// The descriptions in the usage text start in this column, after "      --compare=OLD".
constexpr std::size_t DESCRIPTION_COLUMN = 21;

// Succeeds only when the whole text is a decimal number from 1 to MAXIMUM_JOBS, and leaves `jobs`
// untouched otherwise. from_chars skips no blanks and takes no sign for an unsigned value, so "
// 4", "+4" and "-1" fail, as do an empty text and a number too large for unsigned. "4x" parses as
// 4 but stops before its end, which the comparison with `end` catches. 0 is refused because in
// ScanOptions it stands for the default.
bool parse_jobs(std::string_view text, unsigned& jobs) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > MAXIMUM_JOBS) {
        return false;
    }
    jobs = value;
    return true;
}

// Matches whole names only, so "--job" finds nothing. The result points into SCAN_OPTIONS and
// stays valid for the whole run.
const ScanOptionEntry* find_option(std::string_view name) {
    for (const ScanOptionEntry& entry : SCAN_OPTIONS) {
        // The null test must come first: comparing a string_view with a null pointer is undefined.
        if ((entry.short_form != nullptr && name == entry.short_form) || name == entry.long_form) {
            return &entry;
        }
    }
    return nullptr;
}

// Drops whatever options were gathered so far; the caller gets only the kind and the message.
ParsedCommandLine usage_error(std::string error) {
    return ParsedCommandLine{CommandLine::usage_error, {}, std::move(error)};
}

}  // namespace

const std::string& usage_text() {
    // Built once, on the first call, so the returned reference stays valid afterwards.
    static const std::string text = [] {
        std::string usage = "Usage: QaxScan [OPTION]... PATH...\n"
                            "Checks every QAX archive named, and every file ending in .qax in the directories\n"
                            "named, as QaxCheck does, and writes one line per archive, sorted by path.\n"
                            "\n";
        for (const ScanOptionEntry& entry : SCAN_OPTIONS) {
            std::string line = "  ";
            // Four blanks are as wide as "-j, ", which keeps the long forms aligned.
            line += entry.short_form != nullptr ? std::string(entry.short_form) + ", " : "    ";
            line += entry.long_form;
            if (entry.value_name != nullptr) {
                line += '=';
                line += entry.value_name;
            }
            // Pads to the description column but leaves at least two blanks: "      --compare=OLD"
            // has 19 characters and just reaches 21, while a longer form would push its own
            // description to the right.
            line.resize(std::max(DESCRIPTION_COLUMN, line.size() + 2), ' ');
            usage += line + entry.description + "\n";
        }
        usage += "\n"
                 "Exit status: 0 every archive OK (with --compare: and none missing), 1 otherwise,\n"
                 "2 usage error, output failure or a catalogue OLD that cannot be read.\n";
        return usage;
    }();
    return text;
}

// Goes through the arguments from left to right and returns at the first error, so a bad option is
// reported even after --help. Rules between options are checked after the loop, when their order
// no longer matters.
ParsedCommandLine parse_command_line(int argc, char** argv) {
    ParsedCommandLine parsed{CommandLine::scan, {}, {}};
    ScanOptions& options = parsed.options;
    bool options_ended = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // An empty argument does not start with "-" and so counts as a path.
        if (options_ended || argument == "-" || !argument.starts_with('-')) {
            options.paths.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // An option's value follows after "=", joined to a short option, or as the next argument.
        std::string_view name = argument;
        std::string_view value;
        // Kept apart from `value`, since "--jobs=" gives an empty value and must not take the next
        // argument instead.
        bool has_value = false;
        if (argument.starts_with("--")) {
            // Only the first "=" splits, so "--compare=a=b" has the value "a=b".
            if (const auto equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                has_value = true;
            }
        } else if (argument.size() > 2) {
            // "-j8" becomes "-j" with the value "8". Short options cannot be bundled: "-qh" reads
            // as "-q" with a value and is refused.
            name = argument.substr(0, 2);
            value = argument.substr(2);
            has_value = true;
        }
        const ScanOptionEntry* entry = find_option(name);
        const bool takes_value = entry != nullptr && entry->value_name != nullptr;
        if (takes_value && !has_value) {
            if (index + 1 == argc) {
                return usage_error("option " + std::string(name) + " needs a value");
            }
            // The next argument is taken whatever it looks like, which lets "--from -" name
            // standard input.
            value = argv[++index];
        } else if (!takes_value && has_value) {
            return usage_error("option " + std::string(name) + " takes no value");
        }
        if (entry == nullptr) {
            return usage_error("unknown option " + std::string(argument));
        }
        switch (entry->option) {
        case ScanOption::jobs:
            if (!parse_jobs(value, options.jobs)) {
                return usage_error("the number of jobs must be 1 to " + std::to_string(MAXIMUM_JOBS) + ", not '" +
                                   std::string(value) + "'");
            }
            break;
        case ScanOption::from:
            options.path_lists.emplace_back(value);
            break;
        case ScanOption::damaged:
            options.damaged_only = true;
            break;
        case ScanOption::catalog:
            options.catalog = true;
            break;
        case ScanOption::duplicates:
            options.duplicates = true;
            break;
        case ScanOption::compare:
            // An empty name would read as no comparison at all in the checks after the loop.
            if (value.empty()) {
                return usage_error("option --compare needs the name of a catalogue");
            }
            options.compare_with = value;
            break;
        case ScanOption::json:
        case ScanOption::csv: {
            const OutputForm form = entry->option == ScanOption::json ? OutputForm::json : OutputForm::csv;
            // Repeating the same form is allowed; only the other one conflicts, in either order.
            if (options.form != OutputForm::text && options.form != form) {
                return usage_error("--json and --csv cannot be given together");
            }
            options.form = form;
            break;
        }
        case ScanOption::quiet:
            options.quiet = true;
            break;
        case ScanOption::sql_table:
            // Whatever the order given, help wins over version, version over the SQL table, and
            // each of them over a scan.
            if (parsed.kind == CommandLine::scan) {
                parsed.kind = CommandLine::sql_table;
            }
            break;
        case ScanOption::help:
            parsed.kind = CommandLine::help;
            break;
        case ScanOption::version:
            if (parsed.kind != CommandLine::help) {
                parsed.kind = CommandLine::version;
            }
            break;
        }
    }
    if (options.catalog && options.duplicates) {
        // The groups come after the whole scan, and only the keys are kept until then.
        return usage_error("--catalog and --duplicates cannot be given together");
    }
    // The changes, like the groups, come after the whole scan and take the place of the result lines.
    if (!options.compare_with.empty() && (options.catalog || options.duplicates)) {
        return usage_error(std::string("--compare and ") + (options.catalog ? "--catalog" : "--duplicates") +
                           " cannot be given together");
    }
    // Only a scan needs something to check, and a --from list is enough, even though its contents
    // are not looked at here.
    if (parsed.kind == CommandLine::scan && options.paths.empty() && options.path_lists.empty()) {
        return usage_error("no archive or directory given");
    }
    return parsed;
}
