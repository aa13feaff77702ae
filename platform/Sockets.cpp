// The byte loops over the back end's single send and receive.
#include "platform/Sockets.h"

namespace platform {
namespace {

// Repeats call while it fails with WSAEINTR; a count, 0 or any other failure comes back as it
// came, and LastSocketError() is read only after a kSocketError.
template <typename Call>
int MadeAgainWhenInterrupted(Call call) {
    for (;;) {
        const int n = call();
        if (n != kSocketError || LastSocketError() != wsa::kInterrupted) return n;
    }
}

}  // namespace

int ReceiveSome(Socket s, void* buffer, int length) {
    return MadeAgainWhenInterrupted([&] { return Receive(s, buffer, length); });
}

int ReceiveExactly(Socket s, void* buffer, int length) {
    auto* const bytes = static_cast<unsigned char*>(buffer);
    int got = 0;
    while (got < length) {
        const int n = ReceiveSome(s, bytes + got, length - got);
        if (n == kSocketError) return n;
        // The peer closed: with length 8 and 5 bytes in, 5 is returned, so the caller must compare
        // the result with length.
        if (n == 0) break;
        got += n;
    }
    return got;
}

int SendAll(Socket s, const void* data, int length) {
    const auto* const bytes = static_cast<const unsigned char*>(data);
    int sent = 0;
    while (sent < length) {
        const int n = MadeAgainWhenInterrupted([&] { return Send(s, bytes + sent, length - sent); });
        if (n == kSocketError) return n;
        // A send that took nothing ends the loop instead of repeating it for ever.
        if (n == 0) break;
        sent += n;
    }
    return sent;
}

}  // namespace platform
