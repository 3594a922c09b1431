/*
 * Asks Win32 for facts about one partition and converts between sizes and their grouped text. The
 * functions share no state, and each query turns a failure into a plain value instead of throwing.
 * StrToSize takes back what FormatThousands makes from digits, since it skips the commas.
 */
#include "frontend/partition_info.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/ioctl.h"
#include "platform/win32/win32.h"

namespace {
constexpr DWORD kLabelBuffer = 261;
}

uint64_t GetPartitionSize(const std::string& root) {
  PARTITION_INFORMATION info{};
  // The root is cut to "C:", because with its trailing backslash the name would mean the root
  // folder and not the volume.
  if (!QueryAndClose(OpenDevice("\\\\.\\" + root.substr(0, 2), GENERIC_READ), IOCTL_DISK_GET_PARTITION_INFO, &info,
                     sizeof info) ||
      info.PartitionLength.QuadPart < 0)
    return 0;
  return static_cast<uint64_t>(info.PartitionLength.QuadPart);
}

int64_t GetDriveFreeSpace(const std::string& root) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

std::string GetVolumeLabel(const std::string& root) {
  // Keeps Windows from showing an error box for a drive without a disk; the former mode is
  // restored right after the query.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  char label[kLabelBuffer] = {};
  DWORD serial = 0, maxComponent = 0, flags = 0;
  if (!GetVolumeInformationA(root.c_str(), label, kLabelBuffer, &serial, &maxComponent, &flags, nullptr, 0))
    label[0] = 0;
  SetErrorMode(previous);
  std::string text(label);
  // Capital letters sort before "a", so "C:\" counts as upper case and "c:\" does not.
  bool upper = root < "a";
  if (!text.empty()) {
    if (upper) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    else CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  }
  return "[" + text + "]";
}

std::string FormatThousands(const std::string& digits) {
  std::string out;
  size_t count = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    out.insert(out.begin(), digits[i]);
    // The test on i keeps a comma from the front: "123456" gives "123,456".
    if (++count % 3 == 0 && i > 0) out.insert(out.begin(), ',');
  }
  return out;
}

uint64_t StrToSize(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c == ',') continue;
    // Only what a decimal number is written with: no hexadecimal, no "inf".
    if (!std::strchr("0123456789.+-eE ", c) || c == 0) return 0;
    plain += c;
  }
  if (plain.empty()) return 0;
  char* end = nullptr;
  double value = std::strtod(plain.c_str(), &end);
  // The bound is 2 to the power 64; converting a double outside the range of uint64_t is
  // undefined. Text left after the number, as in "12 34", gives 0.
  if (end == plain.c_str() || *end != 0 || !std::isfinite(value) || value < 0 || value >= 18446744073709551616.0)
    return 0;
  return static_cast<uint64_t>(value);
}
