// Win32 path names to the machine's NT names.
#include "platform/win32/internal.h"

namespace win32sim {

bool NtPathOf(LPCWSTR path, std::u16string& out) {
  out.clear();
  if (!path) return false;
  std::u16string p(path);
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  if (p.rfind(u"\\\\.\\", 0) == 0 || p.rfind(u"\\\\?\\", 0) == 0) {
    out = u"\\??\\" + p.substr(4);
    return p.size() > 4;
  }
  // Only names from a drive's root: the machine keeps no current folder per drive.
  bool letter = p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
                p[1] == u':' && p[2] == u'\\';
  if (!letter) return false;
  out = u"\\??\\" + p;
  return true;
}

}  // namespace win32sim
