#pragma once
// What the client's own bindings (the C interface) reach behind
// KovaneClient's public face: the channel, for the record sinks, the object
// ids and the state of the streams. Not installed.
#include <kovane/KovaneClient.h>

#include "channel/NetworkNodeClient.h"

class KovaneClientAccess {
public:
    static NetworkNodeClient& Channel(KovaneClient& client) { return *client.mNetworkNodeClient; }
    static const NetworkNodeClient& Channel(const KovaneClient& client) { return *client.mNetworkNodeClient; }
};
