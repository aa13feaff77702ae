#pragma once
// A host name that no lookup can find, whatever the network does: its first
// label is longer than the 63 bytes a label may have, so the resolver refuses
// it without asking a name server. A name that is merely unregistered
// ("no-such-host.invalid") is asked about, and where no name server answers
// the lookup fails for that reason instead ("try again", not "not found").
namespace testsupport {

inline constexpr char kUnknownHost[] =
    "no-such-host-whose-first-label-is-longer-than-the-sixty-three-bytes-a-label-may-have.invalid";

}  // namespace testsupport
