/*
 * Keeps one failure per thread: Clear resets it as an operation starts, the first Note after that
 * fills it, and Cause and Text read it back.
 */
#include "log/ThreadFailure.h"

namespace {

struct Failure {
    FailureCause cause = FailureCause::None;
    std::string text;
};

Failure& ThisThreads() {
    // Each thread gets its own record, made on that thread's first call.
    thread_local Failure failure;
    return failure;
}

}  // namespace

namespace threadfailure {

void Clear() {
    Failure& failure = ThisThreads();
    failure.cause = FailureCause::None;
    failure.text.clear();
}

void Note(FailureCause cause, std::string_view text) {
    Failure& failure = ThisThreads();
    if (failure.cause != FailureCause::None) return;
    failure.cause = cause;
    failure.text.assign(text.data(), text.size());
}

FailureCause Cause() { return ThisThreads().cause; }

const std::string& Text() { return ThisThreads().text; }

}  // namespace threadfailure
