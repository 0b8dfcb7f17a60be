// SPDX-License-Identifier: MIT
// The browser: the page lists the folders dropped on it and hands over each archive's
// path, so nothing here walks a directory; a path names a file the page lent or nothing.
#include "scan_platform.h"

#include <emscripten.h>

namespace {

EM_JS(bool, names_lent_file, (const char* path), {
    return self.qaxFiles ? self.qaxFiles.find(UTF8ToString(path)) >= 0 : false;
});

}  // namespace

bool standard_error_is_terminal() { return false; }

int standard_error_columns() { return 0; }

unsigned usable_processor_count() { return 1; }

std::string list_directory(const std::string&, std::vector<DirectoryEntry>&, DirectoryIdentity&) {
    return "folders are listed by the page";
}

FileKind file_kind(const std::string& path, bool) {
    return names_lent_file(path.c_str()) ? FileKind::regular_file : FileKind::missing;
}

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + '/' + name;
}

void set_standard_input_binary() {}

bool backslash_separates_folders() { return false; }

std::string text_in_utf8(const std::string& text) { return text; }
