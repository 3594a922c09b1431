// ScriptStringToWide and the two-call wrappers.
#include <gtest/gtest.h>

#include "frontend/script_strings.h"
#include "frontend/script_wrappers.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::Win32Machine;

// Reads by Count and not up to a NUL, so a terminator wrongly counted as text would make the
// comparison fail.
std::u16string Units(const ScriptWideString& w) { return std::u16string(w.Buffer.get(), w.Count); }

TEST(ScriptStrings, ConvertWithTheMachinesAnsiPage) {
  struct Case {
    uint32_t page;
    std::string text;
    std::u16string units;
  };
  // The last literal is split before the 1 because a hex escape takes every hex digit that
  // follows: \x4E1 would be read as one escape.
  const Case cases[] = {
      {1252, "C:\\", u"C:\\"},
      {1252, "Sauvegarde \xE9t\xE9", u"Sauvegarde \u00E9t\u00E9"},
      {932, "\x83\x6F\x83\x62\x83\x4E" "1", u"\u30D0\u30C3\u30AF1"},  // 7 bytes, 4 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Win32Machine m;
    m.SetCodePage(c.page);
    ScriptWideString w;
    ASSERT_TRUE(ScriptStringToWide(c.text, w));
    EXPECT_EQ(Units(w), c.units);
    EXPECT_EQ(w.Count, c.units.size());
    // Count leaves out the terminator, so the buffer holds Count + 1 units.
    EXPECT_EQ(w.Buffer[w.Count], u'\0');
  }
  // An empty text succeeds with a null Buffer, so callers must look at Count before reading. No
  // machine exists at this point either.
  ScriptWideString empty;
  ASSERT_TRUE(ScriptStringToWide("", empty));
  EXPECT_EQ(empty.Buffer, nullptr);
  EXPECT_EQ(empty.Count, 0u);
}

TEST(ScriptWrappers, FragmentsAndRefusals) {
  const std::u16string root = u"C:\\";
  // Built from root's data pointer and a length of three units without the NUL; root must stay
  // alive while c is used.
  const ScrString c{root.data(), 3};
  ScriptFragment f;
  EXPECT_EQ(ScriptWriteOpcode("Restore", f), 1u);
  EXPECT_EQ(f.size(), 84u);
  // The same f is reused throughout: its size drops from 84 to 24, so a call replaces the old
  // fragment and does not append.
  EXPECT_EQ(ScriptBeginStorage(f), 1u);
  EXPECT_EQ(f.size(), 24u);
  EXPECT_EQ(ScriptBeginLogicalDrive(BkScrLogicalDrive{c, 0}, f), 1u);
  EXPECT_EQ(f.size(), 66u);
  EXPECT_EQ(ScriptWriteRsMapping(RsScrMapping{c, c}, f), 1u);
  EXPECT_EQ(f.size(), 166u);

  // A refused size call allocates nothing.
  EXPECT_EQ(ScriptWriteOpcode("", f), 0u);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(ScriptWriteOptions(BkScrOptions{{}, 0, {}, 0, {}}, f), 0u);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(ScriptBeginPhysDrive(BkScrPhysDrive{{}}, f), 0u);
  EXPECT_EQ(ScriptWriteRsHeader(RsScrHeader{c, 0}, f), 0u);
  // A mapping needs both sides; a source without a destination is refused.
  EXPECT_EQ(ScriptWriteRsMapping(RsScrMapping{c, {}}, f), 0u);
  EXPECT_TRUE(f.empty());
}

}  // namespace
