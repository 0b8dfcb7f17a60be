// SPDX-License-Identifier: MIT
// The front half that both programs share: banner, usage, opening and the checks of
// the information header, run as the built programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "both_programs.h"
#include "crc16.h"
#include "program_runner.h"

namespace {

// Each test runs once per program, with the path, name and usage status taken from the parameter,
// so the same expectations hold both programs to one behaviour.
class ProgramFrame : public testing::TestWithParam<Program> {
protected:
    TemporaryDirectory directory;

    ProgramRun run(const std::vector<std::string>& arguments) {
        ProgramRun result = run_program(GetParam().path, arguments);
        // Checked here so that every run in these tests also requires an empty standard error. A
        // failure is recorded but the result is still returned, and the caller's own checks go on.
        EXPECT_EQ(result.err, "");
        return result;
    }

    // Runs the program on `bytes` written as DISK.QAX and given without its extension.
    ProgramRun run_on(const Bytes& bytes) {
        write_file(directory.path / "DISK.QAX", bytes);
        return run({(directory.path / "DISK").string()});
    }

    std::string banner_text() const { return banner(GetParam().name); }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramFrame, testing::ValuesIn(BOTH_PROGRAMS),
                         [](const auto& test) { return test.param.name; });

// No argument and two arguments are the nearest counts on either side of the one accepted. The
// exit status comes from the parameter because it is set per program, while the text differs only
// in the name.
TEST_P(ProgramFrame, UsageWithoutExactlyOneArgument) {
    const std::string usage = banner_text() + "Usage: " + GetParam().name + " file[.QAX]\n\n";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.out, platform_text(usage));
        EXPECT_EQ(result.status, GetParam().usage_status);
    }
}

TEST_P(ProgramFrame, AnArchiveThatCannotBeOpenedIsNamedWhole) {
    const std::string missing = (directory.path / "a").string();
    const std::string long_name = (directory.path / std::string(300, 'n')).string() + ".qax";
    // None of these files is created. The first name is shown with its extension added, while
    // ".qax" already counts as having one and stays as it is. The third has a last component of
    // 304 characters, beyond the 255 that common file systems allow, and must still be printed
    // without being cut.
    const struct {
        std::string argument;
        std::string shown;
    } cases[] = {
        {missing, missing + ".QAX"},
        {(directory.path / ".qax").string(), (directory.path / ".qax").string()},
        {long_name, long_name},
    };
    for (const auto& c : cases) {
        const ProgramRun result = run({c.argument});
        EXPECT_EQ(result.out, platform_text(banner_text() + " Can't open input file " + c.shown + " .\n\n"));
        EXPECT_EQ(result.status, 11);
    }
}

TEST_P(ProgramFrame, NameCompletionOpensTheArchive) {
    const Bytes archive = build_archive(typical_archive());
    write_file(directory.path / "a.QAX", archive);
    write_file(directory.path / "DISK.qax", archive);
    write_file(directory.path / "disk.zip.QAX", archive);
    // Each argument reaches a different file: "a" gains the extension, "DISK.qax" is used
    // unchanged despite its lower case, and "disk.zip" becomes "disk.zip.QAX" because another
    // extension is kept and not replaced.
    for (const char* argument : {"a", "DISK.qax", "disk.zip"}) {
        EXPECT_EQ(run({(directory.path / argument).string()}).status, 0) << argument;
    }
}

TEST_P(ProgramFrame, FilesWithoutAWholeInformationHeaderAreRefused) {
    const Bytes whole = build_archive(typical_archive());
    const Bytes magic_only(ARCHIVE_MAGIC, ARCHIVE_MAGIC + MAGIC_SIZE);
    // Here the whole archive is present but its magic sits at offset 4092, or at offset 2 in the
    // next case. Both are refused, whereas the next test accepts 4088, so the position of the
    // magic matters and not just its presence.
    Bytes magic_at_4092(4092, 0);
    magic_at_4092.insert(magic_at_4092.end(), whole.begin(), whole.end());
    Bytes magic_at_2(2, 0);
    magic_at_2.insert(magic_at_2.end(), whole.begin(), whole.end());
    // Too few bytes for the magic, an empty file, the magic alone and a header lacking its last
    // byte all give the same message and status 12 as a misplaced magic.
    const Bytes cases[] = {
        Bytes{'Q', 'A', 'X'}, Bytes{},
        magic_only,           Bytes(whole.begin(), whole.begin() + MAGIC_SIZE + INFO_HEADER_SIZE - 1),
        magic_at_4092,        magic_at_2,
    };
    for (const Bytes& bytes : cases) {
        const ProgramRun result = run_on(bytes);
        EXPECT_EQ(result.out, platform_text(banner_text() + " Can't find Info Header. Invalid QAX Archive.\n\n"))
            << bytes.size();
        EXPECT_EQ(result.status, 12) << bytes.size();
    }
}

TEST_P(ProgramFrame, TheMagicIsFoundAfter4088LeadingBytes) {
    ArchiveImage image = typical_archive();
    image.leading = Bytes(4088, 0xEE);
    const Bytes archive = build_archive(image);
    EXPECT_EQ(run_on(archive).status, 0);
}

TEST_P(ProgramFrame, AnyFlippedBitInTheInformationHeaderIsACrcError) {
    const Bytes intact = build_archive(typical_archive());
    const std::size_t header = MAGIC_SIZE;
    // A step of 13 keeps the number of runs small yet visits every bit position within a byte,
    // since 13 and 8 share no factor. Bit 13, for example, is byte 1 with mask 0x20.
    for (std::size_t bit = 0; bit < INFO_HEADER_SIZE * 8; bit += 13) {
        Bytes damaged = intact;
        damaged[header + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        // The stored CRC follows the bytes it covers, high byte first.
        const std::size_t stored_crc = header + INFO_HEADER_CRC_SPAN;
        // Both values are taken from the damaged bytes, because a flip may land in the stored CRC
        // as well as in the data it covers. Stored bytes 0x12 and 0x34 read as 0x1234.
        const std::uint16_t now_stored = static_cast<std::uint16_t>((damaged[stored_crc] << 8) |
                                                                    damaged[stored_crc + 1]);
        const std::uint16_t computed = crc16(damaged.data() + header, INFO_HEADER_CRC_SPAN);
        // The error is only due when the two values differ, so this confirms the premise before
        // the program is run.
        ASSERT_NE(now_stored, computed);
        const ProgramRun result = run_on(damaged);
        EXPECT_EQ(result.out, platform_text(banner_text() + formatted(" Info Header CRC Error.  O:%04X  N:%04X.\n\n",
                                                                      unsigned{now_stored}, unsigned{computed})))
            << "bit " << bit;
        EXPECT_EQ(result.status, 13);
    }
}

}  // namespace
