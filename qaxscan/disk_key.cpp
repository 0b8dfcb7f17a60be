// SPDX-License-Identifier: MIT
#include "disk_key.h"

#include <new>

// Header-only, so that every build (Windows and the cross builds too) computes the key
// with the same code; the path is found at configure time.
#define XXH_INLINE_ALL
#include XXHASH_HEADER

namespace {

// Computes 128-bit XXH3 keys, streamed through a DiskKeyHasher or in one call, with the same key
// for the same bytes. start_disk_key must come first; track texts then gather in `pending` and
// reach the hash state in batches. finished_disk_key hashes what is left before it takes the
// digest.
static_assert(sizeof(XXH3_state_t) <= sizeof(DiskKeyHasher::state));
static_assert(alignof(XXH3_state_t) <= alignof(DiskKeyHasher));

// Valid only after start_disk_key has constructed the state in these raw bytes.
XXH3_state_t& state_of(DiskKeyHasher& hasher) { return *std::launder(reinterpret_cast<XXH3_state_t*>(hasher.state)); }

void hash_pending(DiskKeyHasher& hasher) {
    XXH3_128bits_update(&state_of(hasher), hasher.pending, hasher.pending_length);
    hasher.pending_length = 0;
}

DiskKey key_of_hash(XXH128_hash_t hash) {
    // The canonical form is big-endian, so the key's bytes don't depend on the machine's byte
    // order.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    DiskKey key{};
    for (std::size_t index = 0; index < key.bytes.size(); ++index) {
        key.bytes[index] = canonical.digest[index];
    }
    return key;
}

}  // namespace

void start_disk_key(DiskKeyHasher& hasher) {
    XXH3_128bits_reset(new (hasher.state) XXH3_state_t);
    hasher.pending_length = 0;
}

void add_track_to_disk_key(DiskKeyHasher& hasher, const TrackHeader& track) {
    // Testing for equality needs a buffer that holds a whole number of track texts.
    if (hasher.pending_length == sizeof hasher.pending) {
        hash_pending(hasher);
    }
    put_track_text(hasher.pending + hasher.pending_length, track);
    hasher.pending_length += DISK_KEY_BYTES_PER_TRACK;
}

void add_text_to_disk_key(DiskKeyHasher& hasher, const unsigned char* text, std::size_t length) {
    // Waiting tracks go first, or `text` would be hashed ahead of them.
    hash_pending(hasher);
    XXH3_128bits_update(&state_of(hasher), text, length);
}

DiskKey finished_disk_key(DiskKeyHasher& hasher) {
    hash_pending(hasher);
    return key_of_hash(XXH3_128bits_digest(&state_of(hasher)));
}

DiskKey disk_key_of_text(const unsigned char* text, std::size_t length) {
    return key_of_hash(XXH3_128bits(text, length));
}

DiskKeyText disk_key_text(const DiskKey& key) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    DiskKeyText text{};
    for (std::size_t index = 0; index < key.bytes.size(); ++index) {
        // High four bits first: 0xA7 at index 1 gives "a7" at 2 and 3.
        text.text[2 * index] = HEX_DIGITS[key.bytes[index] >> 4];
        text.text[2 * index + 1] = HEX_DIGITS[key.bytes[index] & 0x0F];
    }
    return text;
}
