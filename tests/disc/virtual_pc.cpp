/*
 * Runs qemu in a child process under a timeout wrapper, with the ISO as its CD-ROM and a small
 * image as its hard disk. The guest's debug console goes to a file, which the parent polls for the
 * boot prompt; it then sends a key through qemu's monitor on a pipe and polls for the hard disk's
 * marker. The file names in workDir are fixed, so runs at the same time need separate folders.
 */
#include "tests/disc/virtual_pc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/text.h"

namespace disctest {
namespace {

// Polls the console file until it holds text or the deadline passes.
bool WaitFor(const std::string& path, const std::string& text, int seconds, pid_t child) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (zeltest::ReadHostText(path).find(text) != std::string::npos) return true;
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

PcRun BootDiscInPc(const std::string& iso, const std::string& workDir) {
  PcRun run;
  const std::string console = workDir + "/pc-console.txt";
  const std::string disk = workDir + "/pc-disk.img";
  // Text left by an earlier run would satisfy the first wait at once.
  std::remove(console.c_str());
  {
    zeltest::Bytes image = zeltest::ReadHostBytes(HARD_DISK_MARKER_BIN, 0, 512);
    EXPECT_EQ(image.size(), 512u) << "the hard disk's boot sector " << HARD_DISK_MARKER_BIN;
    // Zeros pad the 512-byte boot sector to 1 MiB, so only the first sector holds code.
    image.resize(1 << 20, 0);
    zeltest::WriteHostFile(disk, image);
  }
  int monitor[2];
  if (pipe(monitor) != 0) return run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    // The pipe becomes standard input, where "-monitor stdio" takes its commands.
    dup2(monitor[0], 0);
    close(monitor[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string drive = "file=" + disk + ",format=raw,if=ide,index=0";
    const std::string debugcon = "file:" + console;
    // The outer timeout ends the PC even if the test dies first.
    execlp("timeout", "timeout", "-s", "KILL", "60", "qemu-system-x86_64", "-display", "none", "-m", "32",
           "-no-reboot", "-boot", "d", "-cdrom", iso.c_str(), "-drive", drive.c_str(), "-debugcon",
           debugcon.c_str(), "-monitor", "stdio", "-serial", "null", "-parallel", "none", (char*)nullptr);
    _exit(127);
  }
  close(monitor[0]);
  if (WaitFor(console, "Press any key to boot from the hard disk", 30, child)) {
    const std::string key = "sendkey ret\n";
    run.keyPressed = write(monitor[1], key.data(), key.size()) == (ssize_t)key.size();
    // The result is not needed: if the marker never came, it is missing from run.console.
    WaitFor(console, kHardDiskMarker, 20, child);
  }
  const std::string quit = "quit\n";
  if (write(monitor[1], quit.data(), quit.size()) < 0) kill(child, SIGTERM);
  close(monitor[1]);
  bool ended = false;
  // Gives qemu up to 50 x 100 ms, five seconds, to quit by itself.
  for (int i = 0; i < 50 && !ended; ++i) {
    ended = waitpid(child, nullptr, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) {
    kill(child, SIGTERM);  // the timeout wrapper passes it on
    waitpid(child, nullptr, 0);
  }
  run.console = zeltest::ReadHostText(console);
  std::remove(disk.c_str());
  return run;
}

}  // namespace disctest
