// SPDX-License-Identifier: MIT
// The browser: the page's Worker lends the files dropped on it, and each read is a
// slice of one of them, so an archive of any size is read with the memory of one
// read. Nothing is mapped, no signal can cut a read short, and standard output is
// whatever the page collects for the run.
#include "platform.h"

#include <emscripten.h>

#include <cerrno>
#include <iterator>

namespace {

// The bodies of EM_JS are JavaScript, which clang-format would lay out as C++
// and break (=== becomes == =).
// clang-format off
// The Worker's table of lent files (qaxFiles in its global scope): the name finds
// the entry this instance works on (Module.qaxEntry), and only where it is that
// entry's name as the page lists it, whole.
EM_JS(int, find_lent_file, (const char* path), {
    return self.qaxFiles ? self.qaxFiles.find(UTF8ToString(path), Module.qaxEntry) : -1;
});

// A file removed or changed since it was lent cannot be read at all: it does not open.
EM_JS(bool, lent_file_opens, (int index), { return self.qaxFiles.failure(index).length === 0; });

// The size of the file as the reads find it: a read that failed part way ends it there.
EM_JS(double, lent_file_size, (int index), { return self.qaxFiles.size(index); });

// Copies bytes [offset, offset + count) of the file into `buffer`: the count copied,
// fewer at the end of the file, -1 when the browser cannot read the file (it changed
// or went away since it was dropped), which from then on ends where the read failed.
EM_JS(double, read_lent_file, (int index, double offset, unsigned char* buffer, double count), {
    try {
        const bytes = self.qaxFiles.read(index, offset, count);
        HEAPU8.set(bytes, buffer);
        return bytes.length;
    } catch (error) {
        return -1;
    }
});

// The same read for the instance that lists a drop, which the page runs so that its
// reads may wait: the module pauses while the browser reads, so that reads ahead
// overlap with the check.
EM_ASYNC_JS(double, read_lent_file_waiting, (int index, double offset, unsigned char* buffer, double count), {
    try {
        const bytes = await self.qaxFiles.readWaiting(index, offset, count);
        HEAPU8.set(bytes, buffer);
        return bytes.length;
    } catch (error) {
        return -1;
    }
});

EM_JS(bool, reads_may_wait, (), { return Module.readsMayWait === true; });

// The page shows a run's output: each write is handed to it as it is made.
EM_JS(void, hand_output_to_page, (const char* bytes, std::size_t count), {
    if (Module.onStandardOutput) {
        Module.onStandardOutput(HEAPU8.slice(bytes, bytes + count));
    }
});
// clang-format on

struct OpenFile {
    int lent_index = -1;  // -1 while the slot is free
    std::uint64_t position = 0;
};

// As many archives as the programs ever hold open at once, and more.
OpenFile open_files[16];

OpenFile* open_file(int descriptor) {
    if (descriptor < 0 || static_cast<std::size_t>(descriptor) >= std::size(open_files) ||
        open_files[descriptor].lent_index < 0) {
        return nullptr;
    }
    return &open_files[descriptor];
}

}  // namespace

// The page passes its arguments in UTF-8.
void take_arguments_in_utf8(int&, char**&) {}

bool standard_output_is_terminal() { return false; }

// The page takes all output: no file, no limit.
void let_file_size_limit_fail_writes() {}

bool write_standard_output(const char* bytes, std::size_t count) {
    hand_output_to_page(bytes, count);
    return true;
}

std::int64_t file_size_by_name(const char* path) {
    const int index = find_lent_file(path);
    return index < 0 || !lent_file_opens(index) ? 0 : static_cast<std::int64_t>(lent_file_size(index));
}

int open_read_only(const char* path) {
    const int index = find_lent_file(path);
    if (index < 0 || !lent_file_opens(index)) {
        errno = index < 0 ? ENOENT : EIO;
        return -1;
    }
    for (std::size_t slot = 0; slot < std::size(open_files); ++slot) {
        if (open_files[slot].lent_index < 0) {
            open_files[slot] = OpenFile{index, 0};
            return static_cast<int>(slot);
        }
    }
    return -1;
}

bool file_facts(int descriptor, FileFacts& facts) {
    const OpenFile* file = open_file(descriptor);
    if (file == nullptr) {
        return false;
    }
    // A lent file is a snapshot: its size is the one it had when it was dropped, or
    // where a read of it failed since.
    facts.directory = false;
    facts.regular = true;
    facts.size = static_cast<std::uint64_t>(lent_file_size(file->lent_index));
    return true;
}

std::int64_t read_some(int descriptor, unsigned char* buffer, std::size_t count) {
    OpenFile* file = open_file(descriptor);
    if (file == nullptr) {
        return -1;
    }
    static const bool waiting = reads_may_wait();
    const double got = (waiting ? read_lent_file_waiting : read_lent_file)(
        file->lent_index, static_cast<double>(file->position), buffer, static_cast<double>(count));
    if (got < 0) {
        return -1;
    }
    file->position += static_cast<std::uint64_t>(got);
    return static_cast<std::int64_t>(got);
}

std::size_t read_at(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    const OpenFile* file = open_file(descriptor);
    if (file == nullptr) {
        return 0;
    }
    const double got = read_lent_file(file->lent_index, static_cast<double>(offset), buffer,
                                      static_cast<double>(count));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

bool seek_to(int descriptor, std::uint64_t offset) {
    OpenFile* file = open_file(descriptor);
    if (file == nullptr) {
        return false;
    }
    file->position = offset;
    return true;
}

void close_file(int descriptor) {
    if (OpenFile* file = open_file(descriptor)) {
        file->lent_index = -1;
    }
}
