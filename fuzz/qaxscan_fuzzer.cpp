// SPDX-License-Identifier: MIT
// QaxScan's verdict on one archive, over an arbitrary file: its status, its message
// and its count of passed tracks must be the ones this harness's own reading of
// the file gives QaxCheck, and its result line must stay one line, in text and JSON.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive_search.h"
#include "reference_check.h"
#include "result_lines.h"
#include "scan_run.h"

namespace {

// Removed with its directory when the fuzzer ends.
struct WorkingFile {
    std::string directory;
    std::string path;
    WorkingFile() {
        char name[] = "/tmp/qaxscan-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        directory = name;
        path = directory + "/INPUT.QAX";
    }
    ~WorkingFile() {
        unlink(path.c_str());
        rmdir(directory.c_str());
    }
};

void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

[[noreturn]] void report(const char* what, const ScanVerdict& verdict, const ExpectedCheck& expected) {
    std::fprintf(stderr,
                 "%s\nscan: status %d, %llu tracks, message \"%s\"\nQaxCheck must print, after the banner:\n%s\n", what,
                 static_cast<int>(verdict.status), static_cast<unsigned long long>(verdict.tracks),
                 verdict.message.c_str(), expected.output.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WorkingFile input;
    static const auto reader = std::make_unique<ArchiveReader>();
    write_input(input.path, data, size);
    const ScanVerdict verdict = check_scan_item(ScanItem{input.path, {}}, *reader, false);
    const ExpectedCheck expected = reference_qaxcheck(data, size, input.path);

    // The progress lines each end in a carriage return; the message follows the last.
    std::size_t passed = 0;
    std::size_t message_start = 0;
    for (std::size_t at = 0; at < expected.output.size(); ++at) {
        if (expected.output[at] == '\r') {
            ++passed;
            message_start = at + 1;
        }
    }
    std::string message;
    if (expected.status != 0) {
        message = expected.output.substr(message_start + 1);
        message.resize(message.size() - 2);
    }
    if (static_cast<int>(verdict.status) != expected.status) {
        report("QaxScan's status differs from QaxCheck's", verdict, expected);
    }
    if (verdict.message != message) {
        report("QaxScan's message differs from QaxCheck's", verdict, expected);
    }
    if (verdict.tracks != passed) {
        report("QaxScan counts another number of passed tracks", verdict, expected);
    }
    if (verdict.bytes > size) {
        report("QaxScan read more bytes than the file holds", verdict, expected);
    }
    for (const OutputForm form : {OutputForm::text, OutputForm::json, OutputForm::csv}) {
        std::string line;
        append_result_line(line, input.path, verdict, RowKind::result, form);
        if (line.find('\n') != line.size() - 1) {
            report("a result line is not one line", verdict, expected);
        }
    }
    return 0;
}
