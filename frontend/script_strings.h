// Front-end strings for the script writers: the front end keeps its texts in the ANSI code page,
// the writers take counted UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/script_types.h"

// A converted string: its UTF-16 units followed by a NUL unit; no buffer for an empty text.
struct ScriptWideString {
  std::unique_ptr<char16_t[]> Buffer;
  uint32_t Count = 0;  // units, without the NUL
  ScrString Counted() const { return {Buffer.get(), Count}; }
};

// Converts text from the ANSI code page; false when the text cannot be converted.
bool ScriptStringToWide(const std::string& text, ScriptWideString& out);
