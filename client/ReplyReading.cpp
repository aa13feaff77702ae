#include "client/ReplyReading.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include <kovane/ReplyText.h>

namespace replyreading {

static_assert(std::is_same_v<int, std::int32_t>, "the requests' values are the replies' 32-bit numbers");

int ReadIntegers(const std::string& text, int* values, int count) {
    std::fill_n(values, count, 0);
    return replytext::ReadIntegers(text, values, count);
}

bool ReadFeatureReply(const std::string& text, std::string& result) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    // Only the text before the blank is the status. No digits read as 0, and
    // a status beyond the range still has its sign.
    const std::string status = text.substr(0, blank);
    std::string_view rest = replytext::TextOf(status);
    std::int64_t value = 0;
    const replytext::NumberRead read = replytext::ReadNumber(rest, value);
    if (read == replytext::NumberRead::TooSmall || (read == replytext::NumberRead::Read && value < 0)) return false;
    result = text.substr(blank + 1);
    return true;
}

}  // namespace replyreading
