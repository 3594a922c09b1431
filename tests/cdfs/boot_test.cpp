// An image with a hand-made 2048-byte boot sector boots in a virtual PC: the
// BIOS loads the no-emulation entry at 0x7C00 and the sector's message, printed
// through int 10h, shows on the screen (read from text memory through the
// virtual machine's monitor).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "tests/cdfs/cdfs_test_util.h"

using namespace cdfstest;
namespace fs = std::filesystem;

namespace {

const char kMessage[] = "ZELMORAN TEST BOOT SECTOR RUNS";

// Real-mode code: print the message through the BIOS teletype service, then halt.
std::vector<uint8_t> BootSector() {
  const uint8_t messageAt = 26;
  std::vector<uint8_t> code = {
      0x31, 0xC0,                               // xor ax, ax
      0x8E, 0xD8,                               // mov ds, ax
      0xBE, (uint8_t)(0x00 + messageAt), 0x7C,  // mov si, 0x7C00 + message
      0xFC,                                     // cld
      0xAC,                                     // next: lodsb
      0x84, 0xC0,                               // test al, al
      0x74, 0x09,                               // jz halt
      0xB4, 0x0E,                               // mov ah, 0x0E
      0xBB, 0x07, 0x00,                         // mov bx, 0x0007
      0xCD, 0x10,                               // int 0x10
      0xEB, 0xF2,                               // jmp next
      0xFA,                                     // halt: cli
      0xF4,                                     // hlt
      0xEB, 0xFC,                               // jmp halt
  };
  EXPECT_EQ(code.size(), messageAt);
  code.insert(code.end(), kMessage, kMessage + sizeof(kMessage));  // with its zero
  code.resize(CDFS_SECTOR_SIZE, 0);
  return code;
}

// Sends one monitor command and returns what came back up to the next prompt.
std::string Monitor(int fd, const std::string& command) {
  if (!command.empty()) {
    const std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) != (ssize_t)line.size()) return "";
  }
  std::string reply;
  char buffer[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (reply.find("(qemu) ") == std::string::npos && std::chrono::steady_clock::now() < until) {
    const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
      reply.append(buffer, (size_t)n);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return reply;
}

// The characters of the 80 x 25 text screen from an "xp /2000hx 0xb8000" dump.
std::string ScreenText(const std::string& dump) {
  std::string text;
  std::istringstream in(dump);
  for (std::string word; in >> word;) {
    if (word.size() == 6 && word.rfind("0x", 0) == 0) {
      const unsigned cell = (unsigned)std::stoul(word, nullptr, 16);
      const char c = (char)(cell & 0xFF);
      text += (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
  }
  return text;
}

TEST(CdfsBoot, BootSectorRunsInAVirtualPc) {
  ASSERT_EQ(std::system("command -v qemu-system-x86_64 >/dev/null 2>&1"), 0) << "run ./scripts/setup";
  const std::vector<uint8_t> boot = BootSector();
  Image image;
  ASSERT_EQ(CdfsSetBootImage(image.get(), boot.data(), 1), 0);
  CdfsSetVolumeLabel(image.get(), "Rescue disk");
  CallLog readme;
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &readme, 2048, "!rescue.txt"), 0);
  CdfsBuildImage(image.get());
  ASSERT_TRUE(image->Built);
  const std::string iso = WriteTemp(ReadAll(image.get()), ".iso");
  const std::string socketPath = iso + ".monitor";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string monitor = "unix:" + socketPath + ",server=on,wait=off";
    // The outer timeout ends the machine even if this test dies first.
    execlp("timeout", "timeout", "-s", "KILL", "30", "qemu-system-x86_64", "-display", "none", "-m", "32",
           "-no-reboot", "-boot", "d", "-cdrom", iso.c_str(), "-monitor", monitor.c_str(), "-serial", "null",
           "-parallel", "none", (char*)nullptr);
    _exit(127);
  }

  std::string screen;
  int fd = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && screen.find(kMessage) == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    if (fd < 0) {
      fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
      if (connect(fd, (sockaddr*)&address, sizeof(address)) != 0) {
        close(fd);
        fd = -1;
        continue;
      }
      Monitor(fd, "");  // the banner
    }
    screen = ScreenText(Monitor(fd, "xp /2000hx 0xb8000"));
  }
  if (fd >= 0) {
    Monitor(fd, "quit");
    close(fd);
  }
  // Wait for the machine to end; stop it by its id if it did not take the quit.
  bool ended = false;
  for (int i = 0; i < 50 && !ended; i++) {
    ended = waitpid(child, nullptr, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) {
    kill(child, SIGTERM);  // the timeout wrapper passes it on to the machine
    waitpid(child, nullptr, 0);
  }
  fs::remove(iso);
  fs::remove(socketPath);
  EXPECT_NE(screen.find(kMessage), std::string::npos) << "screen:\n" << screen;
}

}  // namespace
