// SPDX-License-Identifier: MIT
// The browser: the page lists the folders dropped on it and hands over each archive's
// path, so nothing here walks a directory; a path names a file the page lent or nothing.
#include "scan_platform.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace {

// The body is JavaScript, which clang-format would lay out as C++.
// clang-format off
EM_JS(bool, names_lent_file, (const char* path), {
    return self.qaxFiles ? self.qaxFiles.find(UTF8ToString(path), Module.qaxEntry) >= 0 : false;
});

// What the browser said when it refused to read the file of the entry this instance
// works on (Module.qaxEntry), empty where it did not: its length, then the text.
EM_JS(int, refusal_length, (), {
    return self.qaxFiles ? lengthBytesUTF8(self.qaxFiles.refusal(Module.qaxEntry)) : 0;
});
EM_JS(void, copy_refusal, (char* text, int size), {
    stringToUTF8(self.qaxFiles.refusal(Module.qaxEntry), text, size);
});
// clang-format on

}  // namespace

bool standard_error_is_terminal() { return false; }

int standard_error_columns() { return 0; }

unsigned usable_processor_count() { return 1; }

// The page lends files by their whole paths alone: an open directory holds nothing.
std::string open_directory(const OpenDirectory*, const std::string&, std::size_t, OpenDirectory& opened,
                           bool& lacked_resources) {
    lacked_resources = false;
    opened = OpenDirectory{true, -1};
    return {};
}

bool open_parent_directory(const OpenDirectory&, FileIdentity, OpenDirectory& parent) {
    parent = OpenDirectory{true, -1};
    return true;
}

void close_directory(OpenDirectory& directory) { directory = OpenDirectory{}; }

std::string list_directory(OpenDirectory&, const std::string&, std::vector<DirectoryEntry>&, std::size_t, FileIdentity&,
                           bool& lacked_resources) {
    lacked_resources = false;
    return "folders are listed by the page";
}

FileKind entry_kind(const OpenDirectory&, const std::string& path, std::size_t, FileIdentity& identity) {
    return file_kind(path, true, identity);
}

int open_entry_without_waiting(const OpenDirectory&, const std::string& path, std::size_t) {
    return open_read_only(path.c_str());
}

// The page lends each file under one path, so none needs an identity to be told apart.
FileKind file_kind(const std::string& path, bool, FileIdentity& identity) {
    identity = FileIdentity{};
    return names_lent_file(path.c_str()) ? FileKind::regular_file : FileKind::missing;
}

bool nothing_is_at(const std::string& path) { return !names_lent_file(path.c_str()); }

void set_standard_input_binary() {}

std::FILE* open_stream_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

// The page passes each archive's own path.
void add_path_argument(const std::string& argument, std::vector<std::string>& paths) { paths.push_back(argument); }

// A lent file is memory the page holds: opening it never waits.
int open_without_waiting(const char* path) { return open_read_only(path); }

// Only a name the page never lent fails to open, and the browser says nothing of it.
// A lent file that does not open is one the browser refused to read: its words.
std::string open_failure_reason(int) {
    std::string reason(static_cast<std::size_t>(refusal_length()), '\0');
    if (!reason.empty()) {
        copy_refusal(reason.data(), static_cast<int>(reason.size()) + 1);
    }
    return reason;
}

bool is_lack_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

std::size_t standard_output_whole_write_size() { return 0; }

// The page takes every line at once and has no signals.
OutputWrite write_output_until_stopped(const char* bytes, std::size_t count) {
    return write_standard_output(bytes, count) ? OutputWrite::whole : OutputWrite::refused;
}

// The page has no signals: it stops the module between archives itself.
void catch_stop_signals() {}

int stop_signal() { return 0; }

void end_by_signal(int signal) { std::_Exit(128 + signal); }
