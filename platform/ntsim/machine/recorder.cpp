// Recorder lines of the machine description.
#include "platform/ntsim/machine/recorder.h"

#include <cctype>

#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

// Inquiry fields have fixed widths; longer text would not survive the device record.
bool TakeText(const std::string& key, const std::string& value, size_t width, std::string& out,
              std::string& error) {
  // The width counts bytes, and an empty value is refused. On failure `out` keeps what it had.
  if (value.empty() || value.size() > width) {
    error = "recorder " + key + " must be 1 to " + std::to_string(width) + " characters";
    return false;
  }
  // A space (0x20) passes, but control characters and the bytes of a multi-byte UTF-8 character
  // (0x80 and up) do not.
  for (unsigned char c : value) {
    if (c < 0x20 || c > 0x7E) {
      error = "recorder " + key + " must be printable ASCII";
      return false;
    }
  }
  out = value;
  return true;
}

}  // namespace

// Settings gather in a local record that is added only at the end, so a failed line leaves `desc`
// unchanged. Settings not given keep the defaults of RecorderDesc; a repeated one overwrites the
// earlier.
bool ParseRecorderLine(const std::vector<std::string>& w, MachineDesc& desc, std::string& error) {
  RecorderDesc r;
  if (w.size() < 2 || w[1].size() != 2 || w[1][1] != ':' || !std::isalpha(static_cast<unsigned char>(w[1][0]))) {
    error = "recorder needs a drive letter: recorder F: vendor=ZELSIM product=\"DVD-RW SIM\" revision=1.00 class=5";
    return false;
  }
  r.letter = text::Upper(w[1].substr(0, 1))[0];
  if (FindRecorder(desc, r.letter)) {
    error = std::string("recorder ") + r.letter + ": is described twice";
    return false;
  }
  // Only volumes already in `desc` are seen, so the cdrom line has to be parsed first.
  const VolumeDesc* volume = nullptr;
  for (const auto& v : desc.volumes)
    if (v.letter == r.letter) volume = &v;
  if (!volume || volume->kind != VolumeKind::CdRom) {
    error = std::string("recorder ") + r.letter + ": needs a line 'volume " + r.letter + ": cdrom' above it";
    return false;
  }
  for (size_t i = 2; i < w.size(); ++i) {
    // The split is at the first '=', so "vendor=A=B" gives the value "A=B".
    size_t eq = w[i].find('=');
    std::string key = text::Upper(w[i].substr(0, eq));
    std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    if (eq == std::string::npos) {
      error = "unknown recorder setting '" + w[i] + "'";
      return false;
    }
    if (key == "VENDOR") {
      if (!TakeText("vendor", value, 8, r.vendor, error)) return false;
    } else if (key == "PRODUCT") {
      if (!TakeText("product", value, 16, r.product, error)) return false;
    } else if (key == "REVISION") {
      if (!TakeText("revision", value, 4, r.revision, error)) return false;
    } else if (key == "CLASS") {
      uint64_t n;
      // The range is checked before the cast, which would otherwise turn 256 into 0.
      if (!text::ParseU64(value, n) || n > 0xFF) {
        error = "recorder class '" + value + "' is not a byte 0..255";
        return false;
      }
      r.deviceClass = static_cast<uint8_t>(n);
    } else {
      error = "unknown recorder setting '" + w[i].substr(0, eq) + "'";
      return false;
    }
  }
  desc.recorders.push_back(r);
  return true;
}

std::string FormatRecorderLines(const MachineDesc& desc) {
  std::string out;
  for (const auto& r : desc.recorders) {
    // All four settings are written, defaults included. Quoting keeps a product with a blank, such
    // as "DVD-RW SIM", one word.
    out += std::string("recorder ") + r.letter + ": vendor=" + text::QuoteWord(r.vendor) +
           " product=" + text::QuoteWord(r.product) + " revision=" + text::QuoteWord(r.revision) +
           " class=" + std::to_string(r.deviceClass) + "\n";
  }
  return out;
}

// Only the argument is upper-cased, so stored letters must already be upper-case. The pointer
// refers into `desc.recorders`, and adding a recorder may invalidate it.
const RecorderDesc* FindRecorder(const MachineDesc& desc, char letter) {
  char up = text::Upper(std::string(1, letter))[0];
  for (const auto& r : desc.recorders)
    if (r.letter == up) return &r;
  return nullptr;
}

}  // namespace ntsim
