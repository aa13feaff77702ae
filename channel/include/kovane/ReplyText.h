#pragma once
/// \file
/// Reading the acquisition server's text replies: a decimal status first, then
/// the values, as white-space-separated signed decimal numbers, each read the
/// way scanf's %d reads one. The library reads every reply through these, and
/// an application may read the replies of its own commands the same way.
/// Header only; it includes no system header.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

/// Reading the acquisition server's text replies.
namespace replytext {

/// What ReadNumber found.
enum class NumberRead {
    Read,      ///< the value is set and the text moved past it
    NoNumber,  ///< no digits: neither is touched
    /// digits beyond the type's range, positive: neither is touched, since
    /// such a number is no number here
    TooLarge,
    TooSmall,  ///< the same, negative
};

/// One number from the start of text: white space (blank, tab, line feed,
/// vertical tab, form feed, carriage return), an optional sign, decimal
/// digits; what follows the digits stays in text.
template <typename Integer>
NumberRead ReadNumber(std::string_view& text, Integer& value) {
    static_assert(std::is_integral_v<Integer> && std::is_signed_v<Integer>);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9') return NumberRead::NoNumber;
    // The magnitude is read unsigned, so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto [rest, error] = std::from_chars(p, end, magnitude);
    using Unsigned = std::make_unsigned_t<Integer>;
    const std::uint64_t limit = static_cast<Unsigned>(std::numeric_limits<Integer>::max()) + (negative ? 1u : 0u);
    if (error != std::errc() || magnitude > limit) {
        return negative ? NumberRead::TooSmall : NumberRead::TooLarge;
    }
    value = negative ? static_cast<Integer>(Unsigned(0) - static_cast<Unsigned>(magnitude))
                     : static_cast<Integer>(magnitude);
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
    return NumberRead::Read;
}

/// A reply's text ends at its first NUL, as the C string it once was.
inline std::string_view TextOf(const std::string& reply) { return std::string_view(reply.c_str()); }

/// Reads up to count numbers from the start of text into values, stopping at
/// the first field that is missing or is not a 32-bit signed decimal number;
/// the values not read keep what they held, so a caller sets them first to
/// what a missing value means. Anything after the last value is ignored.
/// Returns how many were read.
inline int ReadIntegers(const std::string& text, std::int32_t* values, int count) {
    std::string_view rest = TextOf(text);
    for (int read = 0; read < count; ++read) {
        if (ReadNumber(rest, values[read]) != NumberRead::Read) return read;
    }
    return count;
}

/// A feature reply: a status, one blank, then the result text. False when the
/// reply has no blank or its status is negative; otherwise result receives all
/// the text after the first blank (possibly empty). The status is the text
/// before that blank, read as the C library converts decimal text: leading
/// white space, an optional sign and the digits, anything else ending it, no
/// digits giving 0, and digits beyond the range keeping their sign.
inline bool ReadFeatureReply(const std::string& text, std::string& result) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    std::string_view status = TextOf(text).substr(0, blank);
    std::int64_t value = 0;
    const NumberRead read = ReadNumber(status, value);
    if (read == NumberRead::TooSmall || (read == NumberRead::Read && value < 0)) return false;
    result = text.substr(blank + 1);
    return true;
}

}  // namespace replytext
