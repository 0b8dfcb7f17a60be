#include "crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::uint16_t crc_of(const char* text) {
    return crc16(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

// The table entry i is the CRC of the single byte i, since the register starts at 0.
std::uint16_t table_entry(unsigned char i) { return crc16(&i, 1); }

TEST(Crc16, TableEntriesFollowTheReflectedPolynomial) {
    EXPECT_EQ(table_entry(0), 0x0000);
    EXPECT_EQ(table_entry(1), 0xC0C1);
    EXPECT_EQ(table_entry(2), 0xC181);
    EXPECT_EQ(table_entry(3), 0x0140);
    EXPECT_EQ(table_entry(255), 0x4040);
}

TEST(Crc16, KnownValues) {
    EXPECT_EQ(crc_of("123456789"), 0xBB3D);
    EXPECT_EQ(crc_of("abc"), 0x9738);
    EXPECT_EQ(crc16(nullptr, 0), 0);
    const std::vector<unsigned char> zeros(65535, 0);
    EXPECT_EQ(crc16(zeros.data(), zeros.size()), 0);
}

}  // namespace
