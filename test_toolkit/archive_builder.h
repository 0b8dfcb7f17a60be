// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_layout.h"

using Bytes = std::vector<unsigned char>;

// One track record: its header fields and the packed data written after it.
struct TrackRecord {
    TrackHeader header;
    Bytes packed;
    bool right_data_crc = true;    // DCRC computed from `packed`, else header.DCRC as given
    bool right_header_crc = true;  // HCRC computed from the header bytes, else header.HCRC as given
};

// Everything an archive file holds, in file order.
struct ArchiveImage {
    Bytes leading;
    bool magic = true;
    InfoHeader info{};
    bool right_info_crc = true;  // info_crc computed, else info.info_crc as given
    std::vector<TrackRecord> tracks;
    Bytes trailing;
};

// The 52 bytes of `info`, big-endian, with info_crc as given.
Bytes encode_info_header(const InfoHeader& info);

// The 20 bytes of `track`, big-endian, with both CRCs as given.
Bytes encode_track_header(const TrackHeader& track);

// The CRC that an intact information header with the fields of `info` stores.
std::uint16_t info_header_crc(const InfoHeader& info);

// The CRC that an intact track header with the fields of `header` stores (HCRC).
std::uint16_t track_header_crc(const TrackHeader& header);

// `header` with the CRCs an intact archive stores for it: DCRC over `packed`, then
// HCRC over the header's bytes with that DCRC.
TrackHeader with_right_crcs(TrackHeader header, const Bytes& packed);

// A track record numbered `number` with the "TR" identifier, Plength set to the
// size of `packed` and right CRCs.
TrackRecord make_track(std::int16_t number, Bytes packed);

// A plausible information header of an 80-track disk.
InfoHeader typical_info_header();

// An archive with the typical information header and no track records yet.
ArchiveImage typical_archive();

// `count` bytes from a fixed generator, the same for the same seed.
Bytes pseudo_random_bytes(std::size_t count, std::uint32_t seed);

// The whole file for `image`.
Bytes build_archive(const ArchiveImage& image);

// Writes `bytes` to `path`, replacing the file.
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// Everything the file at `path` holds, byte for byte; empty when it cannot be opened.
std::string read_whole_file(const std::filesystem::path& path);

// The path whose name is the UTF-8 text `name`, and a path's name in UTF-8: the
// programs' arguments and outputs are UTF-8 on every platform, the system's code page
// aside.
std::filesystem::path utf8_path(const std::string& name);
std::string utf8_name(const std::filesystem::path& path);

// A fresh directory under the system's temporary folder, removed with everything in it
// when the value goes out of scope.
struct TemporaryDirectory {
    std::filesystem::path path;
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
};
