// SPDX-License-Identifier: MIT
// Throughput of each crc16 path, in bytes per second, on a track of 20000 packed
// bytes and on the longest range a header can describe (65535 bytes, which fills
// QaxCheck's packed-data buffer).
#include "crc16.h"
#include "crc16_paths.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// crc16 itself, its dispatch included; measure always starts from a register of 0.
std::uint16_t crc16_from_zero(std::uint16_t, const unsigned char* bytes, std::size_t length) {
    return crc16(bytes, length);
}

void measure(benchmark::State& state, Crc16Path path) {
    if (path == nullptr) {
        state.SkipWithError("no such path on this CPU or in this build");
        return;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    std::mt19937 random(1);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(path(0, bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_bytewise(benchmark::State& state) { measure(state, crc16_bytewise); }
void BM_slicing(benchmark::State& state) { measure(state, crc16_slicing); }
void BM_folding(benchmark::State& state) { measure(state, crc16_folding_path()); }
void BM_wide_folding(benchmark::State& state) { measure(state, crc16_wide_folding_path()); }
void BM_512bit_folding(benchmark::State& state) { measure(state, crc16_512bit_folding_path()); }
void BM_crc16(benchmark::State& state) { measure(state, crc16_from_zero); }

BENCHMARK(BM_bytewise)->Arg(20000)->Arg(65535);
BENCHMARK(BM_slicing)->Arg(20000)->Arg(65535);
BENCHMARK(BM_folding)->Arg(20000)->Arg(65535);
BENCHMARK(BM_wide_folding)->Arg(20000)->Arg(65535);
BENCHMARK(BM_512bit_folding)->Arg(20000)->Arg(65535);
BENCHMARK(BM_crc16)->Arg(20000)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
