// The sshfs case: archives on sshfs over the loopback, with a round trip added between sshfs and
// OpenSSH's sftp-server by the benchmark's relay; the front end beside the same operations 32 and
// 128 at once.
#pragma once

#include <string>

// With bQuick only a small archive at the shorter round trip, once. strBaseline, when not empty,
// is an earlier build of the front end to time alongside. Where sshfs or sftp-server is missing
// or FUSE cannot be mounted, says so in one line.
void SshfsStorage(bool bQuick, const std::string& strBaseline);
