/*
 * Converts ANSI text to UTF-16 with one call that counts the units and one that fills the buffer.
 * The output is reset first and set only at the end, so a failure leaves it empty.
 */
#include "frontend/script_strings.h"

#include "platform/win32/win32.h"

bool ScriptStringToWide(const std::string& text, ScriptWideString& out) {
  out = ScriptWideString{};
  if (text.empty()) return true;
  if (text.size() > 0x7FFFFFFF) return false;
  const int bytes = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return false;
  auto buffer = std::make_unique<char16_t[]>(static_cast<size_t>(units) + 1);
  if (MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, buffer.get(), units) != units) return false;
  // The length was passed explicitly, so the API adds no NUL.
  buffer[static_cast<size_t>(units)] = 0;
  out.Buffer = std::move(buffer);
  out.Count = static_cast<uint32_t>(units);
  return true;
}
