// SPDX-License-Identifier: MIT
// Time to pack one archive's trustworthy records for the groups of one disk, from
// the hashed text a check writes: tracks numbered in sequence with one unpacked
// length (nearly every disk, kept 2 bytes a record) and tracks that are not (6
// bytes). The store's words are used again and again, so that what is timed is the
// packing and not the first writes of new memory.
#include "disk_key.h"
#include "duplicate_evidence.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void measure(benchmark::State& state, bool in_sequence) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> text(count * DISK_KEY_BYTES_PER_TRACK);
    for (std::size_t index = 0; index < count; ++index) {
        TrackHeader track{};
        track.track_number = static_cast<std::int16_t>(in_sequence ? index : count - index);
        track.Ulength = 11264;
        track.USUM = static_cast<std::uint16_t>(index * 7919);
        put_track_text(text.data() + index * DISK_KEY_BYTES_PER_TRACK, track);
    }
    EvidenceStore store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keep_records_of_text(store, text.data(), count));
        store.used_in_last = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_tracks_in_sequence(benchmark::State& state) { measure(state, true); }
void BM_tracks_out_of_sequence(benchmark::State& state) { measure(state, false); }

BENCHMARK(BM_tracks_in_sequence)->Arg(80)->Arg(4096);
BENCHMARK(BM_tracks_out_of_sequence)->Arg(80);

}  // namespace

BENCHMARK_MAIN();
