// The simulator's host reads and writes: every byte goes through across short and interrupted
// calls, a read stops at the end of the file without an error, and a failing call names its cause.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ntsim/machine/host_io.h"
#include "tests/support/scratch_folder.h"

namespace {

using ntsim::HostMoved;

std::vector<char> Pattern(size_t n) {
  std::vector<char> bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = static_cast<char>(i * 131 + i / 251);
  return bytes;
}

TEST(HostIo, WritesAndReadsAtOffsetsUpToTheEndOfTheFile) {
  zeltest::ScratchFolder folder;
  const int fd = ::open((folder / "f").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<char> bytes = Pattern(100000);
  HostMoved moved = ntsim::HostPWrite(fd, bytes.data(), 60000, 0);
  EXPECT_EQ(moved.done, 60000u);
  moved = ntsim::HostPWrite(fd, bytes.data() + 60000, 40000, 60000);
  EXPECT_EQ(moved.done, 40000u);
  EXPECT_EQ(moved.cause, 0);

  struct Case {
    uint64_t offset;
    size_t asked;
    size_t done;  // the file is 100000 bytes long
  };
  const Case cases[] = {{0, 100000, 100000}, {99999, 1, 1}, {50000, 80000, 50000}, {100000, 10, 0},
                        {200000, 10, 0}};
  for (const Case& c : cases) {
    std::vector<char> got(c.asked, 'x');
    moved = ntsim::HostPRead(fd, got.data(), c.asked, c.offset);
    EXPECT_EQ(moved.done, c.done) << "at " << c.offset;
    EXPECT_EQ(moved.cause, 0) << "at " << c.offset;  // the end of the file is no error
    for (size_t i = 0; i < c.done; i++)
      ASSERT_EQ(got[i], bytes[c.offset + i]) << "at " << c.offset << " + " << i;
  }
  ::close(fd);
}

TEST(HostIo, AFailingCallNamesItsCause) {
  zeltest::ScratchFolder folder;
  const int readOnly = ::open((folder / "r").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(readOnly, 0);
  char bytes[16] = {};
  EXPECT_EQ(ntsim::HostWrite(readOnly, bytes, sizeof bytes).cause, EBADF);
  EXPECT_EQ(ntsim::HostPWrite(readOnly, bytes, sizeof bytes, 0).cause, EBADF);
  ::close(readOnly);
  const HostMoved moved = ntsim::HostPRead(readOnly, bytes, sizeof bytes, 0);
  EXPECT_EQ(moved.done, 0u);
  EXPECT_EQ(moved.cause, EBADF);
}

void Ignore(int) {}

// A write into a full pipe while a timer's signal keeps arriving: each signal ends the blocked
// call early, with part of the bytes written or none (EINTR); the write still goes on to the end.
TEST(HostIo, AWriteGoesOnAcrossSignals) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const std::vector<char> bytes = Pattern(4 << 20);
  std::vector<char> received;

  // The reader keeps the signal blocked, so that it is the writer's calls that it ends.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
  std::thread reader([&] {
    char piece[4096];
    for (;;) {
      usleep(50);
      const ssize_t got = ::read(pipeEnds[0], piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      received.insert(received.end(), piece, piece + got);
    }
  });
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);

  struct sigaction action = {};
  struct sigaction before = {};
  action.sa_handler = Ignore;  // no SA_RESTART: the signal ends the call
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  itimerval every = {{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

  const HostMoved moved = ntsim::HostWrite(pipeEnds[1], bytes.data(), bytes.size());

  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  ::close(pipeEnds[1]);
  reader.join();
  ::close(pipeEnds[0]);
  EXPECT_EQ(moved.done, bytes.size());
  EXPECT_EQ(moved.cause, 0);
  EXPECT_TRUE(received == bytes);
}

}  // namespace
