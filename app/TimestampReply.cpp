#include "app/TimestampReply.h"

#include <kovane/ReplyText.h>

int ReadTimestampReply(const std::string& reply, std::int32_t& status, std::int64_t& timestamp) {
    // The blank between "%d" and "%I64d" matches any white space, none
    // included, which the reading of the number skips anyway.
    std::string_view rest = replytext::TextOf(reply);
    if (replytext::ReadNumber(rest, status) != replytext::NumberRead::Read) return 0;
    if (replytext::ReadNumber(rest, timestamp) != replytext::NumberRead::Read) return 1;
    return 2;
}
