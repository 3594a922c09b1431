// Host reads and writes that go on until every byte is through: one host call may move fewer
// bytes than asked for, or be interrupted by a signal before it moves any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ntsim {

struct HostMoved {
  size_t done;  // bytes moved
  int cause;    // the host's error that stopped it; 0 when a call moved nothing (a read's end of file)
};

HostMoved HostWrite(int fd, const void* data, size_t n);
HostMoved HostPWrite(int fd, const void* data, size_t n, uint64_t offset);
HostMoved HostPRead(int fd, void* data, size_t n, uint64_t offset);

}  // namespace ntsim
