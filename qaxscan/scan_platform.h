// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scan_platform_texts.h"

// What QaxScan alone needs from the system, beyond what both other programs use
// (platform.h): terminals on standard error, processors, directories and paths, all
// in UTF-8. A port is a source file that defines every function below
// (scan_platform_posix.cpp, scan_platform_windows.cpp, scan_platform_browser.cpp,
// the first and the last with their joining and matching of names in
// scan_platform_slash_paths.cpp), picked by qaxscan/CMakeLists.txt.

// True when standard error is a terminal (a console window on Windows).
bool standard_error_is_terminal();

// The width in columns of the terminal on standard error, or 0 when it is unknown.
int standard_error_columns();

// The number of processors this process may run on (its affinity mask where the
// platform has one), at least 1.
unsigned usable_processor_count();

// What a path names, as the directory walk tells files apart.
enum class FileKind { missing, directory, regular_file, symbolic_link, other };

// The same for two paths exactly when they lead to the same file or directory, while
// it exists: its device and inode, or its volume and file ID. All zero where unknown.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool known() const { return volume != 0 || file != 0; }
    auto operator<=>(const FileIdentity&) const = default;
};

// One name in a directory, with the kind and identity of the entry itself (a link's
// own, not followed); the identity is unknown where the directory does not give it.
struct DirectoryEntry {
    std::string name;
    FileKind kind;
    FileIdentity identity{};
};

// A directory held open, so that the names in it are reached from it: the system
// walks none of the folders before it again, and a path may be longer than the
// system takes whole. On POSIX its descriptor; on Windows, which reaches every name
// by its whole path, nothing but the fact that it is open.
struct OpenDirectory {
    bool open = false;
    int descriptor = -1;
};

// Opens into `opened` the directory `path` (links followed, a path of any length)
// or, with `parent`, the directory in `parent` whose name is `path` from
// `name_start` on (a link not followed). Returns an empty text, else the system's
// reason, with `lacked_resources` set when the reason is the process's or the
// system's limit (descriptors, memory).
std::string open_directory(const OpenDirectory* parent, const std::string& path, std::size_t name_start,
                           OpenDirectory& opened, bool& lacked_resources);

// Opens into `parent` the directory that holds the open `child`, while that is the
// directory of `identity`; false, with nothing opened, otherwise.
bool open_parent_directory(const OpenDirectory& child, FileIdentity identity, OpenDirectory& parent);

// Lets `directory` go, if it is open.
void close_directory(OpenDirectory& directory);

// Reads the names in the open `directory`, whose path is `path`, "." and ".." left
// out, in the order the system gives them, into `entries`, and sets `identity` to
// that directory's; it stops once `entries` holds `most_entries`. Returns an empty
// text when the whole directory was read or the reading stopped so, else the
// system's reason (entries read before the failure stay in `entries`), with
// `lacked_resources` set when the reason is the process's or the system's limit.
// Short of descriptors, it reads through the directory's own and lets it go.
std::string list_directory(OpenDirectory& directory, const std::string& path, std::vector<DirectoryEntry>& entries,
                           std::size_t most_entries, FileIdentity& identity, bool& lacked_resources);

// The kind of file that the entry of the open `directory` whose name is `path` from
// `name_start` on leads to, links followed (missing when it leads nowhere), with
// `identity` set as file_kind sets it.
FileKind entry_kind(const OpenDirectory& directory, const std::string& path, std::size_t name_start,
                    FileIdentity& identity);

// Opens, as open_without_waiting does, the entry of the open `directory` whose name
// is `path` from `name_start` on.
int open_entry_without_waiting(const OpenDirectory& directory, const std::string& path, std::size_t name_start);

// Opens `path` read-only, in binary, without waiting (a FIFO's writer, a device) and
// without making a terminal the controlling one. Returns its descriptor, or -1 with
// the reason in errno.
int open_without_waiting(const char* path);

// The system's reason, in UTF-8, why open_without_waiting just failed on
// this thread with errno `error`: the text for `error`, on Windows the system's own
// text for the thread's last error; empty where the system gives none.
std::string open_failure_reason(int error);

// Whether an errno value says the process or the system ran out of descriptors or
// memory: a fact about the run, not about the file.
bool is_lack_of_resources(int error);

// The most bytes that one write to standard output gives its reader whole, so
// that a reader never sees part of a line, even of a run killed in the middle of
// a write: PIPE_BUF on a pipe or socket, 0 (no bound needed) elsewhere.
std::size_t standard_output_whole_write_size();

// How a write to standard output ended.
enum class OutputWrite {
    whole,    // every byte went out
    refused,  // the output failed; errno says why
    stopped,  // a stop signal came, and the output took no more in the time a stop leaves it
};

// Writes all `count` bytes to standard output as write_standard_output does, but
// where the output can be full (a pipe, a socket, a terminal) it waits for room in
// a way a stop signal (catch_stop_signals) cuts short: from the first write that
// meets the stop on, the output gets a quarter of a second in all, so that a reader
// that stopped reading cannot hold the run. There no single write asks for more
// than PIPE_BUF bytes, which a pipe with room takes without waiting, so no thread is
// left stuck in the system; a longer piece that the time cuts is left cut. Not
// thread-safe.
OutputWrite write_output_until_stopped(const char* bytes, std::size_t count);

// SIGINT, SIGTERM and SIGHUP (where the platform has them), but for those ignored
// when the process started, from now on only note that the run is to stop, and put
// back their default action, so that a second one ends the process at once.
void catch_stop_signals();

// The number of the first stop signal caught, 0 while none has come.
int stop_signal();

// Ends the process by `signal` with its default action, as if it had not been caught.
[[noreturn]] void end_by_signal(int signal);

// The kind of file `path` names, with its identity set (unknown when missing): with
// `follow_links`, of the file a symbolic link leads to (missing when it leads
// nowhere); without, of the link itself.
FileKind file_kind(const std::string& path, bool follow_links, FileIdentity& identity);

// Whether `path` names nothing, known from the system's answer that no such entry is
// there: a path the system refuses to look at (a folder on the way closed) may well
// name a file, so it is not taken for nothing.
bool nothing_is_at(const std::string& path);

// Whether two names in one directory name the same entry: equal, or where the file
// system ignores the case of letters (Windows), equal but for it.
bool same_entry_name(const std::string& a, const std::string& b);

// `directory` and `name` joined with the platform's separator, none doubled.
std::string joined_path(const std::string& directory, const std::string& name);

// Makes standard input give its bytes as they are (Windows would otherwise turn
// "\r\n" into "\n" and stop at the byte 0x1A).
void set_standard_input_binary();

// Opens the file `path` for reading in binary as a stream; null with the reason in errno.
std::FILE* open_stream_for_reading(const std::string& path);

// Appends the paths the path argument `argument` names to `paths`. Where the shell
// passes patterns on unexpanded (Windows), an argument holding "*" or "?" names the
// paths that match it, sorted, as a Unix shell would expand it ("*" and "?" match
// any characters but a separator and never a leading "." the pattern does not
// write; "[" stands for itself), or itself when none does; elsewhere the shell has
// expanded it, and it names itself.
void add_path_argument(const std::string& argument, std::vector<std::string>& paths);
