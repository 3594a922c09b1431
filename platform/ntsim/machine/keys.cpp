// Key scripts: key names and characters -> scan code set 1 make/break records.
#include <cstring>

#include <cctype>

#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

struct NamedKey {
  const char* name;
  uint16_t code;
  // Tells apart keys that share a code: HOME and PAD7 are both 0x47, and only HOME carries the E0
  // prefix.
  bool e0;
};

// Names are stored in capitals because NameToKey uppercases what it looks up. Several names may
// share a key, such as ESC and ESCAPE. COMMA needs a name since a bare comma separates script
// items.
const NamedKey kNamedKeys[] = {
    {"ENTER", 0x1C, false},     {"RETURN", 0x1C, false},  {"ESC", 0x01, false},       {"ESCAPE", 0x01, false},
    {"TAB", 0x0F, false},       {"BACKSPACE", 0x0E, false}, {"SPACE", 0x39, false},   {"COMMA", 0x33, false},
    {"UP", 0x48, true},         {"DOWN", 0x50, true},     {"LEFT", 0x4B, true},       {"RIGHT", 0x4D, true},
    {"HOME", 0x47, true},       {"END", 0x4F, true},      {"PGUP", 0x49, true},       {"PGDN", 0x51, true},
    {"PAGEUP", 0x49, true},     {"PAGEDOWN", 0x51, true}, {"INS", 0x52, true},        {"INSERT", 0x52, true},
    {"DEL", 0x53, true},        {"DELETE", 0x53, true},   {"F1", 0x3B, false},        {"F2", 0x3C, false},
    {"F3", 0x3D, false},        {"F4", 0x3E, false},      {"F5", 0x3F, false},        {"F6", 0x40, false},
    {"F7", 0x41, false},        {"F8", 0x42, false},      {"F9", 0x43, false},        {"F10", 0x44, false},
    {"F11", 0x57, false},       {"F12", 0x58, false},     {"PAD0", 0x52, false},      {"PAD1", 0x4F, false},
    {"PAD2", 0x50, false},      {"PAD3", 0x51, false},    {"PAD4", 0x4B, false},      {"PAD5", 0x4C, false},
    {"PAD6", 0x4D, false},      {"PAD7", 0x47, false},    {"PAD8", 0x48, false},      {"PAD9", 0x49, false},
    {"PADDOT", 0x53, false},    {"PADPLUS", 0x4E, false}, {"PADMINUS", 0x4A, false},  {"PADSTAR", 0x37, false},
    {"PADSLASH", 0x35, true},   {"PADENTER", 0x1C, true}, {"CAPSLOCK", 0x3A, false},  {"NUMLOCK", 0x45, false},
    {"SCROLLLOCK", 0x46, false}, {"SHIFT", 0x2A, false},  {"LSHIFT", 0x2A, false},    {"RSHIFT", 0x36, false},
    {"CTRL", 0x1D, false},      {"LCTRL", 0x1D, false},   {"RCTRL", 0x1D, true},      {"ALT", 0x38, false},
    {"LALT", 0x38, false},      {"RALT", 0x38, true},     {"LWIN", 0x5B, true},       {"RWIN", 0x5C, true},
    {"APPS", 0x5D, true},
};

// Unshifted and shifted characters of the US layout by scan code.
struct CharKey {
  char plain;
  char shifted;
  uint16_t code;
};
// CharToKey tests the plain character before the shifted one, so a space, listed as both, is typed
// without Shift.
const CharKey kCharKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06}, {'6', '^', 0x07},
    {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15},
    {'u', 'U', 0x16}, {'i', 'I', 0x17}, {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E}, {'v', 'V', 0x2F}, {'b', 'B', 0x30},
    {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

// The left Shift key, which Stroke adds by itself for shifted characters.
const uint16_t kShift = 0x2A;

struct Key {
  uint16_t code;
  bool e0;
  bool shifted;  // needs Shift held
};

// Finds the key for a character of the US layout and whether it needs Shift: '!' gives code 0x02
// with Shift, '1' the same code without. Control characters and characters outside ASCII are not
// in the table and return false.
bool CharToKey(char c, Key& k) {
  for (const auto& ck : kCharKeys) {
    if (ck.plain == c) {
      k = {ck.code, false, false};
      return true;
    }
    if (ck.shifted == c) {
      k = {ck.code, false, true};
      return true;
    }
  }
  return false;
}

// A key found by name does not ask for Shift; in a combination that comes from the modifiers
// alone.
bool NameToKey(const std::string& name, Key& k) {
  std::string u = text::Upper(name);
  for (const auto& nk : kNamedKeys) {
    if (u == nk.name) {
      k = {nk.code, nk.e0, false};
      return true;
    }
  }
  return false;
}

// Accepts the names that may stand before a plus and fills in the key through NameToKey. The
// Windows keys are not among them, so they can be pressed alone but not held.
bool IsModifier(const std::string& name, Key& k) {
  static const char* kMods[] = {"SHIFT", "LSHIFT", "RSHIFT", "CTRL", "LCTRL", "RCTRL", "ALT", "LALT", "RALT"};
  std::string u = text::Upper(name);
  for (const char* m : kMods)
    if (u == m) return NameToKey(name, k);
  return false;
}

// Press and Release each append one record; a full keystroke needs both, with the same E0 flag.
void Press(std::vector<KeyStroke>& out, const Key& k) {
  uint16_t e0 = k.e0 ? kKeyE0 : 0;
  out.push_back({k.code, static_cast<uint16_t>(kKeyMake | e0)});
}
void Release(std::vector<KeyStroke>& out, const Key& k) {
  uint16_t e0 = k.e0 ? kKeyE0 : 0;
  out.push_back({k.code, static_cast<uint16_t>(kKeyBreak | e0)});
}

// One key with modifiers held around it; Shift is added for shifted characters unless already held.
void Stroke(std::vector<KeyStroke>& out, const std::vector<Key>& mods, const Key& k) {
  bool shiftHeld = false;
  // Either Shift key counts as held; 0x36 is the right one.
  for (const auto& m : mods)
    if (m.code == kShift || m.code == 0x36) shiftHeld = true;
  Key shift{kShift, false, false};
  bool addShift = k.shifted && !shiftHeld;
  // Modifiers go down in the order given and come up in reverse, nested around the key.
  // Ctrl+Alt+Del yields makes for 0x1D, 0x38 and 0x53, then breaks for 0x53, 0x38 and 0x1D.
  for (const auto& m : mods) Press(out, m);
  if (addShift) Press(out, shift);
  Press(out, k);
  Release(out, k);
  if (addShift) Release(out, shift);
  // Testing before the decrement lets the unsigned index stop after element 0.
  for (size_t i = mods.size(); i-- > 0;) Release(out, mods[i]);
}

// Types each character as a stroke of its own, so Shift is pressed and released anew for every
// capital. "Ab" gives six records: Shift down, A down, A up, Shift up, B down, B up. Strokes
// appended before an untypable character stay in the output.
bool TypeText(const std::string& s, std::vector<KeyStroke>& out, std::string& error) {
  for (char c : s) {
    Key k;
    if (!CharToKey(c, k)) {
      error = std::string("cannot type the character '") + c + "' on the keyboard (US layout)";
      return false;
    }
    Stroke(out, {}, k);
  }
  return true;
}

// Disc:F[:next|none|N]: a change of the disc in recorder F:.
bool ParseDiscAction(const std::string& item, std::vector<KeyStroke>& out, std::string& error) {
  // Skips the five characters of "Disc:", which ParseItem has already checked.
  const std::string rest = item.substr(5);
  const bool letter = !rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]));
  // "F" alone means next. "F:" also gets this default here but is refused below by its length of
  // 2.
  const std::string what = rest.size() > 2 ? rest.substr(2) : "next";
  const bool whatOk = what == "next" || what == "none" ||
                      (!what.empty() && what.find_first_not_of("0123456789") == std::string::npos);
  if (!letter || (rest.size() > 1 && rest[1] != ':') || rest.size() == 2 || !whatOk) {
    error = "bad disc action '" + item + "' (Disc:F, Disc:F:next, Disc:F:none or Disc:F:2)";
    return false;
  }
  KeyStroke action;
  // The disc change travels in the same list as the keystrokes, so it keeps its place among them.
  // The letter is stored as a capital: "Disc:f:2" and "Disc:F:2" give the same action.
  action.action = std::string("Disc:") + static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0]))) + ":" + what;
  out.push_back(action);
  return true;
}

// Sorts out one unquoted item: a disc action, text to type, or a key name with optional modifiers.
bool ParseItem(const std::string& item, std::vector<KeyStroke>& out, std::string& error) {
  if (item.rfind("Disc:", 0) == 0) return ParseDiscAction(item, out, error);
  // A capital at the front of a longer item makes it a key name. "dir" and the single letter "A"
  // are typed as text, while "Enter" and "Ctrl+c" are looked up.
  bool isName = item.size() > 1 && item[0] >= 'A' && item[0] <= 'Z';
  if (!isName) return TypeText(item, out, error);
  std::vector<Key> mods;
  size_t pos = 0;
  // Each round takes one modifier up to the next plus; the last part is the key. "Shift++" first
  // takes Shift, then finds the plus at the end of the item and uses it as the key. "Shift+" has
  // no modifier before its trailing plus, so it is looked up whole and refused.
  for (;;) {
    size_t plus = item.find('+', pos);
    // A trailing "+" is the key itself (Shift++ is Shift and '+').
    if (plus == std::string::npos || plus + 1 == item.size() || plus == pos) {
      std::string last = item.substr(pos);
      Key k;
      // A single character counts as a key only behind a modifier; longer parts must be key names.
      if (last.size() == 1 && !mods.empty()) {
        if (!CharToKey(last[0], k)) {
          error = "cannot type the character '" + last + "' in '" + item + "'";
          return false;
        }
        // Shift+a names the key, not the character: the letter's key with the modifiers given.
        if (last[0] >= 'A' && last[0] <= 'Z') k.shifted = true;
      } else if (!NameToKey(last, k)) {
        error = "unknown key name '" + last + "'" + (last == item ? "" : " in '" + item + "'") +
                " (to type a word that begins with a capital, quote it: 'Yes')";
        return false;
      }
      Stroke(out, mods, k);
      return true;
    }
    Key m;
    std::string modName = item.substr(pos, plus - pos);
    if (!IsModifier(modName, m)) {
      error = "unknown modifier '" + modName + "' in '" + item + "' (Shift, Ctrl, Alt, RShift, RCtrl, RAlt)";
      return false;
    }
    mods.push_back(m);
    pos = plus + 1;
  }
}

}  // namespace

// Splits the script at blanks, line breaks and commas, and appends the strokes of each item in
// order. Text in single quotes is typed as it stands, so 'a, b' keeps its comma and space. On
// failure the output may hold the strokes of the items before the bad one, so callers should use
// it only after true.
bool ParseKeyScript(const std::string& keys, std::vector<KeyStroke>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  const size_t n = keys.size();
  while (i < n) {
    char c = keys[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    if (c == '\'') {
      // There is no escape: the next single quote ends the text. A quote inside an unquoted item,
      // as in it's, is an ordinary character.
      size_t close = keys.find('\'', i + 1);
      if (close == std::string::npos) {
        error = "unclosed quote in the key script";
        return false;
      }
      if (!TypeText(keys.substr(i + 1, close - i - 1), out, error)) return false;
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < n && keys[end] != ' ' && keys[end] != '\t' && keys[end] != '\n' && keys[end] != '\r' &&
           keys[end] != ',')
      ++end;
    if (!ParseItem(keys.substr(i, end - i), out, error)) return false;
    i = end;
  }
  return true;
}

}  // namespace ntsim
