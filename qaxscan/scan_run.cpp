// SPDX-License-Identifier: MIT
#include "scan_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "archive_verification.h"
#include "platform.h"
#include "program_output.h"
#include "scan_platform.h"
#include "scan_progress.h"

namespace {

// Results that may wait for their turn, per thread: enough that a thread seldom
// waits behind a larger archive, few enough that memory does not grow with the collection.
constexpr std::size_t WAITING_RESULTS_PER_JOB = 64;
// The progress bar is drawn again at most this often.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

struct FinishedResult {
    bool ready = false;
    ExitStatus status = ExitStatus::ok;
    std::uint64_t bytes = 0;
    std::string line;  // empty when the archive is not listed
};

struct Scan {
    const std::vector<ScanItem>& items;
    const ScanOptions& options;
    const bool output_is_terminal;
    std::mutex lock;
    std::condition_variable room_freed;   // a result was written, so another may be started
    std::condition_variable all_written;  // every result written, or the output failed
    std::vector<FinishedResult> waiting;  // result i in waiting[i % size]
    std::size_t next_to_start = 0;
    std::size_t next_to_write = 0;
    ScanTotals totals;
    std::string output_error;
    ProgressBar bar;

    bool finished() const { return next_to_write == items.size() || !output_error.empty(); }
};

// Writes out the results whose turn has come; called with the lock held.
void write_ready_results(Scan& scan) {
    while (!scan.finished()) {
        FinishedResult& result = scan.waiting[scan.next_to_write % scan.waiting.size()];
        if (!result.ready) {
            return;
        }
        if (!result.line.empty()) {
            if (scan.output_is_terminal) {
                wipe_progress(scan.bar);
            }
            write_output(result.line.data(), result.line.size());
            if (output_error() != 0) {
                scan.output_error = std::strerror(output_error());
                scan.room_freed.notify_all();
                scan.all_written.notify_all();
                return;
            }
        }
        ++scan.totals.checked;
        ++scan.totals.by_status[static_cast<std::size_t>(result.status)];
        scan.totals.bytes += result.bytes;
        result.ready = false;
        ++scan.next_to_write;
        scan.room_freed.notify_all();
    }
    scan.all_written.notify_all();
}

void check_items(Scan& scan) {
    const auto buffer = std::make_unique<ArchiveReader>();
    std::string line;
    std::unique_lock guard(scan.lock);
    for (;;) {
        scan.room_freed.wait(guard, [&] {
            return scan.finished() || scan.next_to_start == scan.items.size() ||
                   scan.next_to_start < scan.next_to_write + scan.waiting.size();
        });
        if (scan.finished() || scan.next_to_start == scan.items.size()) {
            return;
        }
        const std::size_t index = scan.next_to_start++;
        guard.unlock();
        const ScanItem& item = scan.items[index];
        const ScanVerdict verdict = check_scan_item(item, *buffer);
        line.clear();
        if (!scan.options.damaged_only || verdict.status != ExitStatus::ok) {
            append_result_line(line, item.path, verdict, scan.options.form);
        }
        guard.lock();
        FinishedResult& result = scan.waiting[index % scan.waiting.size()];
        result.line.swap(line);
        result.status = verdict.status;
        result.bytes = verdict.bytes;
        result.ready = true;
        if (index == scan.next_to_write) {
            write_ready_results(scan);
        }
    }
}

}  // namespace

ScanVerdict check_scan_item(const ScanItem& item, ArchiveReader& buffer) {
    if (!item.problem.empty()) {
        return ScanVerdict{ExitStatus::cannot_open_archive, item.problem, 0, 0};
    }
    // Every mapping made and removed takes the whole process's address-space lock and
    // makes the other cores drop their address translations, so threads that map
    // archive after archive wait on one another: on 100,000 small archives 8 threads
    // took as long as one. Reads into each thread's own buffer run side by side, and
    // one thread reads a page-cached collection as fast that way as through mappings.
    buffer.options.allowed_paths = AllowedPaths::streamed_only;
    const ArchiveVerdict verdict = verify_archive(item.path.c_str(), buffer, nullptr, nullptr);
    return ScanVerdict{verdict.status, bare_fault_message(verdict, item.path.c_str()), verdict.tracks, verdict.bytes};
}

ScanOutcome run_scan(const std::vector<ScanItem>& items, const ScanOptions& options, bool show_progress) {
    const auto started = std::chrono::steady_clock::now();
    Scan scan{items, options, standard_output_is_terminal(), {}, {}, {}, {}, 0, 0, {}, {}, {}};
    const std::size_t jobs = std::min<std::size_t>(options.jobs, std::max<std::size_t>(items.size(), 1));
    scan.waiting.resize(jobs * WAITING_RESULTS_PER_JOB);

    std::vector<std::thread> threads;
    for (std::size_t count = 0; count < jobs; ++count) {
        try {
            threads.emplace_back(check_items, std::ref(scan));
        } catch (const std::system_error&) {
            // The threads already running do the work; with none, this one does.
            break;
        }
    }
    if (threads.empty()) {
        check_items(scan);
    }
    {
        std::unique_lock guard(scan.lock);
        while (!scan.finished()) {
            if (!show_progress) {
                scan.all_written.wait(guard, [&] { return scan.finished(); });
                break;
            }
            scan.all_written.wait_for(guard, PROGRESS_INTERVAL, [&] { return scan.finished(); });
            if (!scan.finished()) {
                const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
                draw_progress(scan.bar, progress_text(scan.next_to_write, items.size(), scan.totals.bytes,
                                                      seconds.count(), standard_error_columns()));
            }
        }
        wipe_progress(scan.bar);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return ScanOutcome{scan.totals, scan.output_error};
}
