// SPDX-License-Identifier: MIT
#pragma once

// Lays out a line exactly as its printf format gives it, from the format taken apart
// at compile time: a listing of 200,000 tracks spent a sixth of its run parsing its
// row format row by row. The format stays the line's one definition. Only the
// conversions the listing needs are known (%d and %s with a width, %X with a width
// and the 0 flag); a format with any other does not compile.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

enum class ConversionKind { signed_decimal, text, upper_hex };

// A conversion and the literal text in front of it.
struct FormatPiece {
    std::string_view literal;
    ConversionKind kind;
    std::size_t width;
    bool zero_padded;
};

template <std::size_t COUNT>
struct ParsedFormat {
    std::array<FormatPiece, COUNT> pieces;
    std::string_view tail;  // the literal text after the last conversion
};

// The format is taken as the terminated character array it is, and walked by hand:
// GCC's sanitizers make the string_view searches no constant expressions.
template <std::size_t SIZE>
constexpr std::size_t conversion_count(const char (&format)[SIZE]) {
    std::size_t count = 0;
    for (std::size_t at = 0; at + 1 < SIZE; ++at) {
        count += format[at] == '%' ? 1 : 0;
    }
    return count;
}

// Called only where a format holds what the layout does not know; being no constant
// expression, it turns that format into a compile error.
inline void conversion_not_laid_out() {}

template <std::size_t COUNT, std::size_t SIZE>
constexpr ParsedFormat<COUNT> parse_format(const char (&format)[SIZE]) {
    constexpr std::size_t LENGTH = SIZE - 1;
    ParsedFormat<COUNT> parsed{};
    std::size_t at = 0;
    for (FormatPiece& piece : parsed.pieces) {
        std::size_t percent = at;
        while (format[percent] != '%') {
            ++percent;
        }
        piece.literal = std::string_view(format + at, percent - at);
        at = percent + 1;
        piece.zero_padded = format[at] == '0';
        at += piece.zero_padded ? 1 : 0;
        for (; format[at] >= '0' && format[at] <= '9'; ++at) {
            piece.width = piece.width * 10 + static_cast<std::size_t>(format[at] - '0');
        }
        const char conversion = format[at];
        at += at < LENGTH ? 1 : 0;
        if (conversion == 'd' && !piece.zero_padded) {
            piece.kind = ConversionKind::signed_decimal;
        } else if (conversion == 's' && !piece.zero_padded) {
            piece.kind = ConversionKind::text;
        } else if (conversion == 'X') {
            piece.kind = ConversionKind::upper_hex;
        } else {
            conversion_not_laid_out();
        }
    }
    parsed.tail = std::string_view(format + at, LENGTH - at);
    return parsed;
}

// The most characters the format can give when no text is longer than `longest_text`.
template <std::size_t COUNT>
constexpr std::size_t longest_layout(const ParsedFormat<COUNT>& parsed, std::size_t longest_text) {
    std::size_t length = parsed.tail.size();
    for (const FormatPiece& piece : parsed.pieces) {
        const std::size_t longest_value = piece.kind == ConversionKind::signed_decimal ? 11  // "-2147483648"
                                          : piece.kind == ConversionKind::upper_hex    ? 8   // "FFFFFFFF"
                                                                                       : longest_text;
        length += piece.literal.size() + std::max(piece.width, longest_value);
    }
    return length;
}

// `count` characters right-aligned in the piece's width, padded in front.
inline char* put_padded(char* out, const char* characters, std::size_t count, std::size_t width, char padding) {
    out = std::fill_n(out, width > count ? width - count : 0, padding);
    return std::copy_n(characters, count, out);
}

template <const auto& PARSED, std::size_t INDEX, typename Value>
char* lay_out_piece(char* out, Value value) {
    constexpr FormatPiece piece = PARSED.pieces[INDEX];
    out = std::copy_n(piece.literal.data(), piece.literal.size(), out);
    if constexpr (piece.kind == ConversionKind::signed_decimal) {
        static_assert(std::is_same_v<Value, int>, "%d takes an int");
        char digits[11];
        const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return put_padded(out, digits, static_cast<std::size_t>(end - digits), piece.width, ' ');
    } else if constexpr (piece.kind == ConversionKind::upper_hex) {
        static_assert(std::is_same_v<Value, unsigned>, "%X takes an unsigned int");
        constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
        char digits[8];
        char* start = digits + sizeof digits;
        do {
            *--start = HEX_DIGITS[value & 0xFu];
            value >>= 4;
        } while (value != 0);
        return put_padded(out, start, static_cast<std::size_t>(digits + sizeof digits - start), piece.width,
                          piece.zero_padded ? '0' : ' ');
    } else {
        static_assert(std::is_convertible_v<Value, const char*>, "%s takes a terminated text");
        return put_padded(out, value, std::strlen(value), piece.width, ' ');
    }
}

// Writes what printf(format, values...) writes, without a terminator, from the format
// parsed into PARSED; returns the end of what it wrote. `out` must hold
// longest_layout(PARSED, the longest text among `values`) characters.
template <const auto& PARSED, typename... Values>
char* lay_out(char* out, Values... values) {
    static_assert(sizeof...(Values) == PARSED.pieces.size(), "one value for each conversion");
    [&]<std::size_t... INDEX>(std::index_sequence<INDEX...>) {
        ((out = lay_out_piece<PARSED, INDEX>(out, values)), ...);
    }
    (std::index_sequence_for<Values...>{});
    return std::copy_n(PARSED.tail.data(), PARSED.tail.size(), out);
}
