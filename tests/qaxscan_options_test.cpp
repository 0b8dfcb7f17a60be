// SPDX-License-Identifier: MIT
// QaxScan's options are listed once, in SCAN_OPTIONS; the usage text, the manual
// page, the bash completion and the README must name exactly those, so that an
// option added or dropped in one place and not the others fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "scan_options.h"

namespace {

using Names = std::set<std::string>;

std::string read_source_file(const std::string& relative) {
    std::ifstream file(std::string(QAX_SOURCE_DIRECTORY) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(file) << relative;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every "-x" and "--name" in `text` that does not continue a word.
void add_option_names(Names& names, const std::string& text) {
    static const std::regex option("(^|[^A-Za-z0-9_-])(--?[a-z][a-z-]*)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator();
         ++match) {
        names.insert((*match)[2]);
    }
}

// The usage text names the options in front of each description.
Names usage_names() {
    Names names;
    for (const std::string& line : lines_of(usage_text())) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && start > 0 && line[start] == '-') {
            add_option_names(names, line.substr(0, line.find("  ", start)));
        }
    }
    return names;
}

// The manual page names them in the heading line after each .TP of OPTIONS.
Names manual_page_names() {
    Names names;
    bool in_options = false;
    bool heading_next = false;
    for (const std::string& line : lines_of(read_source_file("man/QaxScan.1"))) {
        if (line.starts_with(".SH")) {
            in_options = line == ".SH OPTIONS";
        } else if (in_options && heading_next) {
            add_option_names(names, std::regex_replace(line, std::regex(R"(\\-)"), "-"));
        }
        heading_next = in_options && line == ".TP";
    }
    return names;
}

// The README names them in the first column of its table of QaxScan's options.
Names readme_names() {
    Names names;
    bool in_table = false;
    for (const std::string& line : lines_of(read_source_file("README.md"))) {
        if (line.starts_with("| Option |")) {
            in_table = true;
        } else if (in_table && line.starts_with("| `")) {
            add_option_names(names, line.substr(0, line.find(" | ")));
        } else if (in_table && !line.starts_with("|-")) {
            in_table = false;
        }
    }
    return names;
}

// The completion offers the long forms, "=" after those that take a value, and
// completes the value of each such option by its own case.
Names completion_words(const std::string& completion) {
    std::smatch words;
    EXPECT_TRUE(std::regex_search(completion, words, std::regex("compgen -W '([^']*)'")));
    std::istringstream stream(words[1]);
    return Names(std::istream_iterator<std::string>(stream), {});
}

TEST(ScanOptions, TheUsageTextManualPageCompletionAndReadmeNameEveryOptionAndNoOther) {
    Names forms;
    Names offered;
    for (const ScanOptionEntry& entry : SCAN_OPTIONS) {
        if (entry.short_form != nullptr) {
            forms.insert(entry.short_form);
        }
        forms.insert(entry.long_form);
        offered.insert(std::string(entry.long_form) + (entry.value_name != nullptr ? "=" : ""));
    }
    EXPECT_EQ(usage_names(), forms);
    EXPECT_EQ(manual_page_names(), forms);
    EXPECT_EQ(readme_names(), forms);
    const std::string completion = read_source_file("completion/qax-tools.bash");
    EXPECT_EQ(completion_words(completion), offered);
    for (const ScanOptionEntry& entry : SCAN_OPTIONS) {
        if (entry.value_name != nullptr) {
            const std::regex value_case(std::string(R"(\n\s*([-a-z]+ \| )*)") + entry.long_form + R"(\)\n)");
            EXPECT_TRUE(std::regex_search(completion, value_case)) << entry.long_form << " has no case of its own";
        }
    }
}

}  // namespace
