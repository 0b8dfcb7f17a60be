// SPDX-License-Identifier: MIT
#include "archive_builder.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "crc16.h"

namespace {

// Turns descriptions of an archive into the exact bytes of a file, and gives tests the files and
// folders to keep them in. The put helpers append one field at a time to a growing buffer, the two
// encoders call them in file order, and the CRC functions run over the front part of what an
// encoder returns. build_archive joins the pieces and computes a CRC only where the matching flag
// asks for it, so a CRC given by the caller can also reach the file unchanged.
void put_u8(Bytes& out, std::uint8_t value) { out.push_back(value); }

// High byte first; the casts drop the upper bits, so 0x1234 goes out as 0x12, 0x34.
void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

// The conversion keeps the two's complement bits: -1 is written as FF FF.
void put_i16(Bytes& out, std::int16_t value) { put_u16(out, static_cast<std::uint16_t>(value)); }
void put_i32(Bytes& out, std::int32_t value) { put_u32(out, static_cast<std::uint32_t>(value)); }

}  // namespace

// The order of these calls is the layout itself: leaving one out shifts each later field. info_crc
// comes last, at offset 50.
Bytes encode_info_header(const InfoHeader& info) {
    Bytes out;
    put_u32(out, info.info_reserved0);
    put_u32(out, info.general_info);
    put_i32(out, info.creation_time);
    put_i16(out, info.lowtrack);
    put_i16(out, info.hightrack);
    put_i32(out, info.packed_bytes);
    put_i32(out, info.unpacked_bytes);
    put_u32(out, info.creator_serial);
    put_u16(out, info.cpu_type);
    put_u16(out, info.coprocessor_type);
    put_u16(out, info.machine_type);
    put_u16(out, info.info_reserved34);
    put_i16(out, info.cpu_speed);
    put_i32(out, info.create_seconds);
    put_i16(out, info.creator_version);
    put_i16(out, info.needed_version);
    put_u16(out, info.disk_type);
    put_u16(out, info.compression_mode);
    put_u16(out, info.info_crc);
    return out;
}

Bytes encode_track_header(const TrackHeader& track) {
    Bytes out;
    put_u16(out, track.track_id);
    put_i16(out, track.track_number);
    put_u16(out, track.track_reserved4);
    put_u16(out, track.Plength);
    put_u16(out, track.track_reserved8);
    put_u16(out, track.Ulength);
    put_u8(out, track.track_flags);
    put_u8(out, track.Cmode);
    put_u16(out, track.USUM);
    put_u16(out, track.DCRC);
    put_u16(out, track.HCRC);
    return out;
}

std::uint16_t info_header_crc(const InfoHeader& info) {
    // The encoded bytes are a temporary that lives until the end of this statement, long enough
    // for crc16 to read them.
    return crc16(encode_info_header(info).data(), INFO_HEADER_CRC_SPAN);
}

std::uint16_t track_header_crc(const TrackHeader& header) {
    return crc16(encode_track_header(header).data(), TRACK_HEADER_CRC_SPAN);
}

TrackHeader with_right_crcs(TrackHeader header, const Bytes& packed) {
    header.DCRC = crc16(packed.data(), packed.size());
    // Has to follow the DCRC line: taken earlier, HCRC would cover the old DCRC.
    header.HCRC = track_header_crc(header);
    return header;
}

TrackRecord make_track(std::int16_t number, Bytes packed) {
    // Both CRC fields stay 0 here; the flags start out true, so build_archive computes them when
    // it writes the record.
    TrackRecord record{};
    record.header.track_id = TRACK_ID;
    record.header.track_number = number;
    // Read before `packed` is moved from below. The field has 16 bits, so 65536 bytes would give
    // 0.
    record.header.Plength = static_cast<std::uint16_t>(packed.size());
    record.header.Ulength = 11264;
    record.header.Cmode = 3;
    record.header.USUM = static_cast<std::uint16_t>(0x1234 + number);
    record.packed = std::move(packed);
    return record;
}

InfoHeader typical_info_header() {
    InfoHeader info{};
    info.general_info = FLAG_NOZERO | FLAG_OPTIMIZED;
    info.creation_time = 678369600;
    info.lowtrack = 0;
    info.hightrack = 79;
    info.packed_bytes = 512000;
    // 80 tracks of the 11264 bytes make_track states: 80 * 11264 = 901120.
    info.unpacked_bytes = 901120;
    info.creator_serial = ~std::uint32_t{0x00012345};
    info.cpu_type = 1;
    info.coprocessor_type = 0;
    info.machine_type = 1;
    info.cpu_speed = 716;
    info.create_seconds = 125;
    info.creator_version = 103;
    info.needed_version = 100;
    info.disk_type = 1;
    info.compression_mode = 3;
    return info;
}

ArchiveImage typical_archive() {
    ArchiveImage image;
    image.info = typical_info_header();
    return image;
}

Bytes pseudo_random_bytes(std::size_t count, std::uint32_t seed) {
    // The C++ standard fixes the output sequence of mt19937, so a seed gives the same bytes with
    // any standard library.
    std::mt19937 generator(seed);
    Bytes out(count);
    for (auto& byte : out) {
        byte = static_cast<unsigned char>(generator() >> 24);
    }
    return out;
}

Bytes build_archive(const ArchiveImage& image) {
    Bytes out = image.leading;
    if (image.magic) {
        out.insert(out.end(), ARCHIVE_MAGIC, ARCHIVE_MAGIC + MAGIC_SIZE);
    }
    InfoHeader info = image.info;
    if (image.right_info_crc) {
        info.info_crc = info_header_crc(info);
    }
    const Bytes info_bytes = encode_info_header(info);
    out.insert(out.end(), info_bytes.begin(), info_bytes.end());
    for (const TrackRecord& record : image.tracks) {
        TrackHeader header = record.header;
        // With right_data_crc off, HCRC is still computed over the DCRC as given, so the header
        // stays intact and only the data check can fail.
        if (record.right_data_crc) {
            header.DCRC = crc16(record.packed.data(), record.packed.size());
        }
        if (record.right_header_crc) {
            header.HCRC = track_header_crc(header);
        }
        // Plength goes out as given, even where it differs from the number of packed bytes that
        // follow.
        const Bytes header_bytes = encode_track_header(header);
        out.insert(out.end(), header_bytes.begin(), header_bytes.end());
        out.insert(out.end(), record.packed.begin(), record.packed.end());
    }
    out.insert(out.end(), image.trailing.begin(), image.trailing.end());
    return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_whole_file(const std::filesystem::path& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

std::filesystem::path utf8_path(const std::string& name) {
    // The char8_t text marks the bytes as UTF-8; Windows would read a plain std::string in its
    // code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

TemporaryDirectory::TemporaryDirectory() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path = base / ("qax-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        // False means the directory already exists, so another name is tried; other failures throw
        // and end the loop.
        if (std::filesystem::create_directory(path)) {
            return;
        }
    }
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code, remove_all reports a file it cannot delete here instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
