/*
 * Turns NT object names into places on the host in two steps. ParseNtPath only looks at the text:
 * it classifies the name and, for a volume file, splits it into checked components. ResolveHost
 * then walks those components through the volume's host folder, ignoring case where the exact
 * spelling is absent. A missing last component is still a success there, so that a caller can go
 * on to create it.
 */
#include "platform/ntsim/kernel/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/ntsim/machine/disc_content.h"

namespace ntsim::kernel {
namespace {

// Takes one to three decimal digits, so the value stays within 0 to 999 and cannot overflow; out
// is untouched on failure.
bool ParseNumber(const std::u16string& s, uint32_t& out) {
  if (s.empty() || s.size() > 3) return false;
  uint32_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  out = v;
  return true;
}

// Empty parts are kept: a doubled backslash yields an empty component, which ValidComponent then
// refuses.
std::vector<std::u16string> Split(const std::u16string& s) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == u'\\') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Refusing slashes and dot names means each component is exactly one step down in the host path
// that ResolveHost builds.
bool ValidComponent(const std::u16string& c) {
  if (c.empty() || c.size() > 255 || c == u"." || c == u"..") return false;
  for (char16_t ch : c) {
    if (ch < 0x20) return false;
    switch (ch) {
      case u'"': case u'*': case u'/': case u':': case u'<': case u'>': case u'?': case u'|': case u'\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

NTSTATUS ParseNtPath(const std::u16string& name, NtPath& out) {
  out = NtPath{};
  if (name.empty() || name[0] != u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
  static const std::u16string dosPrefixes[] = {u"\\??\\", u"\\DosDevices\\", u"\\GLOBAL??\\"};
  for (const auto& prefix : dosPrefixes) {
    if (!StartsWithI(name, prefix)) continue;
    std::u16string rest = name.substr(prefix.size());
    if (StartsWithI(rest, u"PHYSICALDRIVE")) {
      // 13 is the length of PHYSICALDRIVE; the partition stays 0, meaning the whole drive.
      if (!ParseNumber(rest.substr(13), out.number)) return STATUS_OBJECT_NAME_NOT_FOUND;
      out.kind = PathKind::RawDrive;
      return STATUS_SUCCESS;
    }
    // The ASCII test comes before isalpha, which is defined only for unsigned char values and EOF.
    if (rest.size() < 2 || rest[1] != u':' || rest[0] > 0x7F || !std::isalpha(static_cast<int>(rest[0])))
      return STATUS_OBJECT_NAME_NOT_FOUND;
    out.letter = static_cast<char>(std::toupper(static_cast<int>(rest[0])));
    if (rest.size() == 2) {
      out.kind = PathKind::RawVolume;
      return STATUS_SUCCESS;
    }
    if (rest[2] != u'\\') return STATUS_OBJECT_NAME_INVALID;
    out.kind = PathKind::VolumeFile;
    std::u16string below = rest.substr(3);
    if (below.empty()) return STATUS_SUCCESS;  // the root folder
    if (below.back() == u'\\') {
      out.trailingSlash = true;
      below.pop_back();
    }
    out.components = Split(below);
    for (const auto& c : out.components)
      if (!ValidComponent(c)) return STATUS_OBJECT_NAME_INVALID;
    return STATUS_SUCCESS;
  }
  if (StartsWithI(name, u"\\Device\\")) {
    std::u16string rest = name.substr(8);
    if (StartsWithI(rest, u"KeyboardClass")) {
      if (!ParseNumber(rest.substr(13), out.number) || out.number > 2) return STATUS_OBJECT_NAME_NOT_FOUND;
      out.kind = PathKind::Keyboard;
      return STATUS_SUCCESS;
    }
    if (IEqual(rest, u"Conio")) {
      out.kind = PathKind::Conio;
      return STATUS_SUCCESS;
    }
    if (StartsWithI(rest, u"Harddisk")) {
      auto parts = Split(rest.substr(8));
      // For Harddisk0\Partition1 the parts are 0 and Partition1, giving number 0 and partition 1.
      if (parts.size() == 2 && ParseNumber(parts[0], out.number) && StartsWithI(parts[1], u"Partition") &&
          ParseNumber(parts[1].substr(9), out.partition)) {
        out.kind = PathKind::RawDrive;
        return STATUS_SUCCESS;
      }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  return STATUS_OBJECT_PATH_NOT_FOUND;
}

// With a host folder Windows, the components WINDOWS and new.txt give the relative path
// Windows/new.txt: found parts take the host's spelling, a missing last part keeps the caller's.
NTSTATUS ResolveHost(char letter, const std::vector<std::u16string>& components, HostPath& out) {
  out = HostPath{};
  Machine* m = M();
  if (!m) return STATUS_NO_SUCH_DEVICE;
  const VolumeDesc* volume = m->FindVolume(letter);
  out.folder = volume && volume->kind == VolumeKind::CdRom ? DiscContentFolder(*m, letter) : m->VolumeFolder(letter);
  if (out.folder.empty()) return STATUS_OBJECT_PATH_NOT_FOUND;
  std::string host = out.folder;
  std::string rel;
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STATUS_OBJECT_PATH_NOT_FOUND;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    std::string given = Utf8Of(components[i]);
    std::string found;
    // Exact spelling first: the common case needs no folder listing.
    std::string exact = host + "/" + given;
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name.
    if (lstat(exact.c_str(), &st) == 0) {
      found = given;
    } else if (DIR* d = opendir(host.c_str())) {
      std::u16string want = Upcase(components[i]);
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // If several host names differ only in case, the first one listed wins.
        if (Upcase(Utf8ToUtf16(n)) == want) {
          found = n;
          break;
        }
      }
      closedir(d);
    }
    if (found.empty()) {
      // A missing folder on the way is an error; only the last component may be absent.
      if (!last) return STATUS_OBJECT_PATH_NOT_FOUND;
      out.host = host + "/" + given;
      out.relative = rel.empty() ? given : rel + "/" + given;
      out.exists = false;
      return STATUS_SUCCESS;
    }
    host += "/" + found;
    rel = rel.empty() ? found : rel + "/" + found;
    // The last component may be a file, but those before it must be folders; stat follows links
    // here.
    if (!last && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return STATUS_OBJECT_PATH_NOT_FOUND;
  }
  out.host = host;
  out.relative = rel;
  out.exists = true;
  return STATUS_SUCCESS;
}

}  // namespace ntsim::kernel
