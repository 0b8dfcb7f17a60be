// SPDX-License-Identifier: MIT
#include "information_report.h"

#include <cinttypes>

#include "creation_time.h"
#include "header_texts.h"
#include "name_tables.h"
#include "platform.h"
#include "program_output.h"

void print_information_report(const std::string& archive_name, const InfoHeader& info) {
    print_output(" File: %s  Size: %" PRId64 "  Created: %s", archive_name.c_str(),
                 file_size_by_name(archive_name.c_str()), creation_time_text(info.creation_time).text);
    print_output(" Lowtrack in Archive: %02d  Hightrack in Archive: %02d\n", int{info.lowtrack}, int{info.hightrack});
    // "UnPacked" with its capital P is kept byte for byte: scripts compare the output.
    print_output(" Packed Bytes: %ld  UnPacked Bytes: %ld\n", long{info.packed_bytes}, long{info.unpacked_bytes});
    print_output(" Serial Number of Creator: %s\n", serial_text(info.creator_serial).text);
    print_output(" Machine Used: %s\n", code_name(MACHINE_NAMES, info.machine_type).text);
    print_output(" Machine CPU: %s\n", code_name(CPU_NAMES, info.cpu_type).text);
    print_output(" CPU Coprocessor: %s\n", code_name(COPROCESSOR_NAMES, info.coprocessor_type).text);
    // Fields that hold hundredths divide toward zero, so a negative value shows a minus
    // sign in front of each part that is not zero (-750 is -7.-50).
    if (info.cpu_speed != 0) {
        // "Aprrox." and "Mhz" are kept byte for byte: scripts compare the output.
        print_output(" CPU Speed (Aprrox.): %d.%02d Mhz\n", info.cpu_speed / 100, info.cpu_speed % 100);
    }
    // A count of seconds, never negative: the top bit is a bit of the count.
    const auto create_seconds = static_cast<std::uint32_t>(info.create_seconds);
    print_output(" Time to Create Archive: %lu mins. %lu secs.\n", static_cast<unsigned long>(create_seconds / 60),
                 static_cast<unsigned long>(create_seconds % 60));
    print_output(" Version Number of Creator: %s\n", version_text(info.creator_version).text);
    print_output(" Version Needed to Extract: %s\n", version_text(info.needed_version).text);
    print_output(" Disktype of Archive: %s\n", code_name(DISK_TYPE_NAMES, info.disk_type).text);
    print_output(" Compression Mode Used: %s\n", code_name(COMPRESSION_NAMES, info.compression_mode).text);
    print_output(" General Info: ");
    for (const FlagName& flag : FLAG_NAMES) {
        if ((info.general_info & flag.bit) != 0) {
            print_output("%s ", flag.text);
        }
    }
    print_output("\n Info Header CRC: %04X\n\n", unsigned{info.info_crc});
}
