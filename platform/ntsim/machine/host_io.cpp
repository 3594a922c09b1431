/*
 * Moves whole buffers through file descriptors, repeating the host call until all bytes are
 * through, a call moves nothing, or one fails. Each entry point gives MoveAll a lambda for one
 * call that starts behind the bytes already done, so a partial transfer resumes where it stopped.
 * Callers detect a short transfer by comparing done with n.
 */
#include "platform/ntsim/machine/host_io.h"

#include <unistd.h>

#include <cerrno>

namespace ntsim {

namespace {

// Calls move(done) for the bytes from done on until all n are through or a call fails.
template <typename Move>
HostMoved MoveAll(size_t n, Move move) {
  HostMoved moved{0, 0};
  while (moved.done < n) {
    const ssize_t got = move(moved.done);
    // The signal came before any byte moved, so the same call is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) moved.cause = errno;
    if (got <= 0) break;
    moved.done += static_cast<size_t>(got);
  }
  return moved;
}

}  // namespace

HostMoved HostWrite(int fd, const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  return MoveAll(n, [&](size_t done) { return ::write(fd, bytes + done, n - done); });
}

HostMoved HostPWrite(int fd, const void* data, size_t n, uint64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  return MoveAll(n, [&](size_t done) {
    return ::pwrite(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
  });
}

HostMoved HostPRead(int fd, void* data, size_t n, uint64_t offset) {
  char* bytes = static_cast<char*>(data);
  return MoveAll(n, [&](size_t done) {
    return ::pread(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
  });
}

}  // namespace ntsim
