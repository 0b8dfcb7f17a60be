// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Writes the hashed text's bytes for `track` at `out`: DISK_KEY_BYTES_PER_TRACK of them.
inline void put_track_text(unsigned char* out, const TrackHeader& track) {
    const auto number = static_cast<std::uint16_t>(track.track_number);
    out[0] = static_cast<unsigned char>(number >> 8);
    out[1] = static_cast<unsigned char>(number);
    out[2] = static_cast<unsigned char>(track.Ulength >> 8);
    out[3] = static_cast<unsigned char>(track.Ulength);
    out[4] = static_cast<unsigned char>(track.USUM >> 8);
    out[5] = static_cast<unsigned char>(track.USUM);
}

// Feeds the hashed text of records put by put_track_text, `length` bytes at `text`.
void add_text_to_disk_key(DiskKeyHasher& hasher, const unsigned char* text, std::size_t length);

// The key of the records whose whole hashed text is the `length` bytes at `text`:
// the same as fed one by one, at once.
DiskKey disk_key_of_text(const unsigned char* text, std::size_t length);

// The key of every track record fed since the start.
DiskKey finished_disk_key(DiskKeyHasher& hasher);

// Characters in a key's text: 32 small hexadecimal digits.
inline constexpr std::size_t DISK_KEY_TEXT_LENGTH = 32;

// A key's text, terminated.
struct DiskKeyText {
    char text[DISK_KEY_TEXT_LENGTH + 1];
};

DiskKeyText disk_key_text(const DiskKey& key);
