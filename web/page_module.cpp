// SPDX-License-Identifier: MIT
// The page's WebAssembly module: QaxInfo and QaxCheck as the programs themselves,
// each run in a fresh instance as a process of its own, and the per-archive verdict
// and catalogue items that QaxScan gives, for the page's list.
#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "archive_reader.h"
#include "archive_verification.h"
#include "crc16.h"
#include "creation_time.h"
#include "name_tables.h"
#include "qaxcheck_program.h"
#include "qaxinfo_program.h"
#include "result_lines.h"
#include "scan_run.h"

namespace {

// The items the page's list shows that the verdict does not hold, for an archive
// whose information header is intact.
void append_list_items(std::string& out, const char* path, ArchiveReader& reader) {
    InfoHeader info{};
    if (!open_archive_file(path, TrackReading::headers_only, reader)) {
        return;
    }
    const bool readable = check_information_header(reader, info).status == ExitStatus::ok;
    close_archive_file(reader);
    if (!readable) {
        return;
    }
    const CalendarTime utc = break_down_time(info.creation_time);
    char created[32];
    std::snprintf(created, sizeof created, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month + 1, utc.day, utc.hour,
                  utc.minute, utc.second);
    out += "{\"disk_type\":";
    append_json_string(out, code_name(DISK_TYPE_NAMES, info.disk_type).text);
    out += ",\"machine\":";
    append_json_string(out, code_name(MACHINE_NAMES, info.machine_type).text);
    out += ",\"created_utc\":";
    append_json_string(out, created);
    out += '}';
}

}  // namespace

// `program` is QaxInfo or QaxCheck, run on the one argument `archive` with TZ set
// to `zone`, or not set where `zone` is empty; the run ends the instance.
int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    if (argv[2][0] != '\0') {
        setenv("TZ", argv[2], 1);
    } else {
        unsetenv("TZ");
    }
    char* program_argv[] = {argv[1], argv[3], nullptr};
    if (std::strcmp(argv[1], "QaxInfo") == 0) {
        run_qaxinfo(2, program_argv, AllowedPaths::mapped_where_possible);
    } else if (std::strcmp(argv[1], "QaxCheck") == 0) {
        run_qaxcheck(2, program_argv, AllowedPaths::mapped_where_possible);
    }
    return 2;
}

// The archive's lines as QaxScan writes them for `path`, each with its line end: the
// text line, the JSON line, then the list's own items as one JSON object (empty when
// the information header cannot be read). Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* check_listed_archive(const char* path) {
    static const auto reader = std::make_unique<ArchiveReader>();
    static std::string lines;
    const ScanItem item{path, {}};
    const ScanVerdict verdict = check_scan_item(item, *reader, false);
    lines.clear();
    append_result_line(lines, item.path, verdict, RowKind::result, OutputForm::text);
    append_result_line(lines, item.path, verdict, RowKind::result, OutputForm::json);
    append_list_items(lines, path, *reader);
    lines += '\n';
    return lines.c_str();
}

// The checksum of `length` bytes of the module's memory, for the page's benchmark.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned checksum_of(const unsigned char* bytes, std::size_t length) {
    return crc16(bytes, length);
}
