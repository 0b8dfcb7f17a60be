// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

#include "archive_layout.h"

// The disk key: a fingerprint of the disk an archive holds, whatever mode, machine or
// time it was packed with. It is XXH3-128 (seed 0) of the bytes that give, for each
// track record in the order listed, its number, Ulength and USUM, each as the two
// big-endian bytes stored in the track header; so the key of an archive is what
// `xxh128sum` prints for those bytes. Nothing here touches a file or a thread.

// The hash in its canonical byte order, the one its hexadecimal digits show.
struct DiskKey {
    std::array<unsigned char, 16> bytes;
    friend bool operator==(const DiskKey&, const DiskKey&) = default;
    friend bool operator<(const DiskKey& a, const DiskKey& b) { return a.bytes < b.bytes; }
};

// Bytes of one track record in the hashed text.
inline constexpr std::size_t DISK_KEY_BYTES_PER_TRACK = 6;

// The key of the track records fed so far: the hash's state, kept opaque so that
// only disk_key.cpp sees the hash's header, and the records not yet hashed, which
// go to the hash many at a time.
struct DiskKeyHasher {
    alignas(64) unsigned char state[640];
    unsigned char pending[64 * DISK_KEY_BYTES_PER_TRACK];
    std::size_t pending_length;
};

// Starts the key of an archive: no track record yet.
void start_disk_key(DiskKeyHasher& hasher);

// Feeds the next track record listed.
void add_track_to_disk_key(DiskKeyHasher& hasher, const TrackHeader& track);

// The key of every track record fed since the start.
DiskKey finished_disk_key(DiskKeyHasher& hasher);

// Characters in a key's text: 32 small hexadecimal digits.
inline constexpr std::size_t DISK_KEY_TEXT_LENGTH = 32;

// A key's text, terminated.
struct DiskKeyText {
    char text[DISK_KEY_TEXT_LENGTH + 1];
};

DiskKeyText disk_key_text(const DiskKey& key);
