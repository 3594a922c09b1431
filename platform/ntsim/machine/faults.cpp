// Fault rules: "OP GLOB [nth=N|from=N] [offset=A-B] status=S|short=N"; "alloc * [nth=N|from=N]".
#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

struct OpName {
  FaultOp op;
  const char* name;
};
// Used in both directions, by ParseFaultRule to read an operation and by FaultOpName to print it,
// so a printed name reads back as the same operation.
const OpName kOps[] = {{FaultOp::Open, "open"},     {FaultOp::Create, "create"}, {FaultOp::Read, "read"},
                       {FaultOp::Write, "write"},   {FaultOp::Ioctl, "ioctl"},   {FaultOp::Delete, "delete"},
                       {FaultOp::Shutdown, "shutdown"}, {FaultOp::Alloc, "alloc"}};

struct StatusName {
  const char* name;
  uint32_t value;
};
// The statuses a test is likely to inject; any other is written in hex.
const StatusName kStatuses[] = {
    {"STATUS_SUCCESS", 0x00000000},
    {"STATUS_UNSUCCESSFUL", 0xC0000001},
    {"STATUS_NOT_IMPLEMENTED", 0xC0000002},
    {"STATUS_INVALID_HANDLE", 0xC0000008},
    {"STATUS_INVALID_PARAMETER", 0xC000000D},
    {"STATUS_NO_SUCH_DEVICE", 0xC000000E},
    {"STATUS_NO_SUCH_FILE", 0xC000000F},
    {"STATUS_END_OF_FILE", 0xC0000011},
    {"STATUS_NO_MEDIA_IN_DEVICE", 0xC0000013},
    {"STATUS_ACCESS_DENIED", 0xC0000022},
    {"STATUS_BUFFER_TOO_SMALL", 0xC0000023},
    {"STATUS_OBJECT_NAME_INVALID", 0xC0000033},
    {"STATUS_OBJECT_NAME_NOT_FOUND", 0xC0000034},
    {"STATUS_OBJECT_NAME_COLLISION", 0xC0000035},
    {"STATUS_OBJECT_PATH_NOT_FOUND", 0xC000003A},
    {"STATUS_DATA_ERROR", 0xC000003E},
    {"STATUS_CRC_ERROR", 0xC000003F},
    {"STATUS_SHARING_VIOLATION", 0xC0000043},
    {"STATUS_DELETE_PENDING", 0xC0000056},
    {"STATUS_DISK_FULL", 0xC000007F},
    {"STATUS_INSUFFICIENT_RESOURCES", 0xC000009A},
    {"STATUS_MEDIA_WRITE_PROTECTED", 0xC00000A2},
    {"STATUS_DEVICE_NOT_READY", 0xC00000A3},
    {"STATUS_NOT_SUPPORTED", 0xC00000BB},
    {"STATUS_INVALID_DEVICE_REQUEST", 0xC0000010},
    {"STATUS_CANNOT_DELETE", 0xC0000121},
    {"STATUS_IO_DEVICE_ERROR", 0xC0000185},
    {"STATUS_DEVICE_DATA_ERROR", 0xC000009C},
    {"STATUS_PRIVILEGE_NOT_HELD", 0xC0000061},
    {"STATUS_TIMEOUT", 0x00000102},
    {"STATUS_PENDING", 0x00000103},
    {"STATUS_BUFFER_OVERFLOW", 0x80000005},
    {"STATUS_NO_MORE_FILES", 0x80000006},
};

// Returns whether the pattern covers the text to its end. On a mismatch the last star takes one
// more character and matching resumes behind it. "*AB" on "AAB": the star first takes nothing, A
// matches, B fails against the second A; the star then takes the first A, and "AB" matches the
// rest. Backslashes have no special role, so a star also runs across path separators.
bool GlobFrom(const std::string& p, size_t pi, const std::string& t, size_t ti) {
  // Iterative star matching with one backtrack point: linear in practice, no recursion depth.
  size_t starP = std::string::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starT = ti;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Stars left at the end match nothing; any other remaining pattern character means the text was
  // too short.
  return pi == p.size();
}

}  // namespace

// An operation missing from the table prints as "?", which ParseFaultRule refuses, so SetFaults
// does not store such a rule.
const char* FaultOpName(FaultOp op) {
  for (const auto& o : kOps)
    if (o.op == op) return o.name;
  return "?";
}

// Tries the names first, in any letter case, then a number of at most 32 bits. The status is left
// alone on failure.
bool ParseStatus(const std::string& s, int32_t& status) {
  std::string u = text::Upper(s);
  for (const auto& st : kStatuses) {
    if (u == st.name) {
      status = static_cast<int32_t>(st.value);
      return true;
    }
  }
  uint64_t v;
  if (!text::ParseU64(s, v) || v > 0xFFFFFFFFull) return false;
  // Keeps the bit pattern, so error codes come out negative: 0xC000007F becomes -1073741697.
  status = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// The inverse of ParseStatus: a name where the table has one, otherwise hex, which ParseStatus
// reads back.
static std::string StatusWord(int32_t status) {
  for (const auto& st : kStatuses)
    if (st.value == static_cast<uint32_t>(status)) return st.name;
  return text::Hex(static_cast<uint32_t>(status), 8);
}

// Both sides are uppercased, so rules match paths regardless of letter case.
bool GlobMatch(const std::string& pattern, const std::string& textIn) {
  return GlobFrom(text::Upper(pattern), 0, text::Upper(textIn), 0);
}

// Reads one rule into a local copy and assigns it to the output only when the whole line is valid,
// so a failure leaves the caller's rule unchanged. For example, "write *.tmp from=3
// status=STATUS_DISK_FULL" gives nth 3 with fromNth set, which CheckFault applies to the third
// matching write and those after it.
bool ParseFaultRule(const std::string& line, FaultRule& out, std::string& error) {
  std::vector<std::string> w;
  if (!text::SplitWords(line, w, error)) return false;
  const char* const kForm =
      "a fault rule reads: OP PATH [nth=N|from=N] [offset=A-B] status=STATUS|short=N, or alloc * [nth=N|from=N]";
  if (w.size() < 2) {
    error = kForm;
    return false;
  }
  FaultRule r;
  bool known = false;
  for (const auto& o : kOps) {
    if (text::IEquals(w[0], o.name)) {
      r.op = o.op;
      known = true;
    }
  }
  if (!known) {
    error = "unknown fault operation '" + w[0] + "' (open, create, read, write, ioctl, delete, shutdown, alloc)";
    return false;
  }
  const bool alloc = r.op == FaultOp::Alloc;
  // Other operations need an effect as a third word; "alloc *" is complete with two.
  if (w.size() < 3 && !alloc) {
    error = kForm;
    return false;
  }
  r.pathGlob = w[1];
  if (r.pathGlob.empty()) {
    error = "a fault rule needs a PATH glob ('*' for any)";
    return false;
  }
  // An allocation has no path and only one effect (a null), so its rule names neither.
  if (alloc && r.pathGlob != "*") {
    error = "alloc rules take the path '*'";
    return false;
  }
  bool hasEffect = false;
  for (size_t i = 2; i < w.size(); ++i) {
    // Without an equals sign the key is the whole word and the value is empty. The branches that
    // accept a setting require the sign, so such a word ends in an error.
    size_t eq = w[i].find('=');
    std::string key = text::Upper(w[i].substr(0, eq));
    std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    uint64_t n;
    if ((key == "NTH" || key == "FROM") && eq != std::string::npos) {
      // Zero doubles as "not set yet", which is why call numbers start at 1. The same test refuses
      // a repeated nth= and a mix of nth= and from=.
      if (r.nth != 0 || !text::ParseU64(value, n) || n == 0) {
        error = "nth= / from= takes one call number from 1";
        return false;
      }
      r.nth = n;
      r.fromNth = key == "FROM";
    } else if (alloc && key != "NTH" && key != "FROM") {
      error = "alloc rules take only nth= or from=";
      return false;
    } else if (key == "OFFSET" && eq != std::string::npos) {
      size_t dash = value.find('-');
      uint64_t a, b;
      // The range is half open: offset=0-512 covers bytes 0 to 511, and an empty range such as
      // 512-512 is refused.
      if (dash == std::string::npos || !text::ParseU64(value.substr(0, dash), a) ||
          !text::ParseU64(value.substr(dash + 1), b) || b <= a) {
        error = "offset= takes a byte range BEGIN-END (END excluded, above BEGIN)";
        return false;
      }
      r.hasRange = true;
      r.rangeBegin = a;
      r.rangeEnd = b;
    } else if (key == "STATUS" && eq != std::string::npos && !hasEffect) {
      if (!ParseStatus(value, r.status)) {
        error = "unknown status '" + value + "' (a STATUS_ name or a hex value such as 0xC000007F)";
        return false;
      }
      hasEffect = true;
    } else if (key == "SHORT" && eq != std::string::npos && !hasEffect) {
      if (!text::ParseU64(value, n) || n > 0xFFFFFFFFull) {
        error = "short= takes a byte count";
        return false;
      }
      if (r.op != FaultOp::Read && r.op != FaultOp::Write) {
        error = "short= applies to read and write only";
        return false;
      }
      r.isShort = true;
      r.shortCount = static_cast<uint32_t>(n);
      hasEffect = true;
    } else {
      error = "unknown or repeated fault setting '" + w[i] + "'";
      return false;
    }
  }
  if (!hasEffect && !alloc) {
    error = "a fault rule needs status= or short=";
    return false;
  }
  out = r;
  return true;
}

// Writes the one canonical form of a rule. SetFaults parses this text again and compares, so a
// setting added here has to be added to ParseFaultRule as well. The glob is quoted because the
// parser splits the line into words.
std::string FormatFaultRule(const FaultRule& r) {
  std::string s = std::string(FaultOpName(r.op)) + " " + text::QuoteWord(r.pathGlob);
  if (r.nth) s += (r.fromNth ? " from=" : " nth=") + std::to_string(r.nth);
  if (r.hasRange) s += " offset=" + text::Hex(r.rangeBegin) + "-" + text::Hex(r.rangeEnd);
  // Leaves before the effect, since the parser refuses status= and short= on alloc rules.
  if (r.op == FaultOp::Alloc) return s;
  if (r.isShort) s += " short=" + std::to_string(r.shortCount);
  else s += " status=" + StatusWord(r.status);
  return s;
}

}  // namespace ntsim
