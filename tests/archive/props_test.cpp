// Property sets: packed records, find, replace, delete, rebuild of the index and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/archive/archive_test_util.h"

using namespace archive_test;

namespace {

// Checks a property set as packed bytes and through its index. A record is its 32-bit size, its
// 32-bit type, the name with a UTF-16 terminator and then the value. The fixture starts each test
// with two empty sets and clears them afterwards. Its helpers add records, list names in index
// order or load raw bytes and rebuild the index over them, which is how damaged runs are made.
// Several tests compare whole byte runs, so a change in layout or order shows up there.
class PropSet : public ::testing::Test {
 protected:
  void TearDown() override {
    TQFSPropClear(&set_);
    TQFSPropClear(&other_);
  }
  // The engine flag adds 0x10 to the stored type: a string is 1 or 0x11, a binary value 2 or 0x12.
  TQFS_STATUS AddString(const char16_t* name, const char16_t* value, bool engine = false) {
    UNICODE_STRING n = Counted(name), v = Counted(value);
    return TQFSPropAddString(&set_, &n, &v, engine);
  }
  TQFS_STATUS AddBinary(const char16_t* name, const Bytes& value, bool engine = false) {
    UNICODE_STRING n = Counted(name);
    return TQFSPropAddBinary(&set_, &n, value.data(), (ULONG)value.size(), engine);
  }
  std::vector<std::u16string> Names(PTQFS_PROPERTY_SET set) {
    std::vector<std::u16string> out;
    for (ULONG i = 0; i < TQFSPropGetCount(set); i++) {
      PCWSTR name = nullptr;
      EXPECT_EQ(TQFSPropGet(set, i, nullptr, &name, nullptr, nullptr), 0u);
      std::u16string text;
      // The name is read byte by byte because records are packed without padding: after a 15-byte
      // record the next name starts at an odd address. A pair of zero bytes ends it.
      for (const uint8_t* p = (const uint8_t*)name; p[0] | p[1]; p += 2) text += (char16_t)(p[0] | p[1] << 8);
      out.push_back(text);
    }
    return out;
  }
  // Replaces the record bytes of set_ by raw and rebuilds the index.
  TQFS_STATUS LoadRaw(const Bytes& raw) {
    // The append adds behind what is there, so old records have to go first.
    TQFSPropClear(&set_);
    // The bytes go straight into the ring, past the checks of the add functions, and leave the
    // rebuild as the one check on them.
    EXPECT_EQ(TQFSRingAppend(&set_.Records, raw.data(), (ULONG)raw.size()), 0u);
    return TQFSPropRebuildIndex(&set_);
  }
  TQFS_PROPERTY_SET set_{};
  TQFS_PROPERTY_SET other_{};
};

TEST_F(PropSet, StringRecordLayout) {
  // The size 0x1C is 28: 8 bytes of head, 12 for Label with its terminator and 8 for SYS with its
  // own.
  const Bytes label = Cat({U32(0x1C), U32(1), Utf16Bytes(u"Label"), {0, 0}, Utf16Bytes(u"SYS"), {0, 0}});
  ASSERT_EQ(AddString(u"Label", u"SYS"), 0u);
  EXPECT_EQ(SetBytes(set_), label);
  ASSERT_EQ(AddString(u"Label", u"SYS", true), 0u);
  Bytes engine = label;
  // Offset 4 is the low byte of the little-endian type. Nothing else differs between the two
  // records.
  engine[4] = 0x11;
  EXPECT_EQ(SetBytes(set_), engine);
  EXPECT_EQ(TQFSPropGetCount(&set_), 1u);
}

TEST_F(PropSet, RecordSizes) {
  // The record size is 8 + name with terminator + value. For "0" with 72 bytes that is 8 + 4 + 72
  // = 84, and for the empty name with 3 bytes 8 + 2 + 3 = 13. Nothing is rounded up for alignment.
  const struct {
    const char16_t* name;
    bool string;
    size_t valueBytes;
    ULONG recordSize;
  } cases[] = {
      {u"0", false, 72, 84},  // an object's information record
      {u"0", false, 4, 16},   // the header's block size
      {u"1", false, 8, 20},   // the header's maximum volume size
      {u"E", false, 0, 12},   // an empty binary value has no bytes
      {u"E", true, 0, 14},    // an empty string is its terminator
      {u"", false, 3, 13},    // an empty name is its terminator
  };
  for (const auto& c : cases) {
    TQFSPropClear(&set_);
    if (c.string) {
      ASSERT_EQ(AddString(c.name, u""), 0u);
    } else {
      ASSERT_EQ(AddBinary(c.name, Bytes(c.valueBytes, 0x5A), true), 0u);
    }
    const Bytes bytes = SetBytes(set_);
    ASSERT_EQ(bytes.size(), c.recordSize);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), U32(c.recordSize));
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), U32(c.string ? 1 : 0x12));
    // Starts with a wrong value, so that a length of 0 for the empty binary value proves that the
    // find wrote it.
    ULONG length = 99;
    PVOID value = nullptr;
    UNICODE_STRING n = Counted(c.name);
    ASSERT_EQ(TQFSPropFind(&set_, &n, nullptr, nullptr, &value, &length), 0u);
    EXPECT_EQ(length, c.string ? 2u : c.valueBytes);
  }
}

TEST_F(PropSet, AddingAnExistingNameReplacesItAndGoesLast) {
  ASSERT_EQ(AddBinary(u"0", Bytes(4, 1), true), 0u);
  ASSERT_EQ(AddString(u"Label", u"A"), 0u);
  ASSERT_EQ(AddBinary(u"1", Bytes(8, 2), true), 0u);
  ASSERT_EQ(AddString(u"Label", u"Longer"), 0u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 3u);
  // The old Label record is taken out and the new one appended, so "1" moves up to index 1.
  // Indexes taken before an add may therefore be stale.
  EXPECT_EQ(Names(&set_), (std::vector<std::u16string>{u"0", u"1", u"Label"}));
  UNICODE_STRING n = Counted(u"Label");
  ULONG type = 0, index = 0, length = 0;
  PVOID value = nullptr;
  ASSERT_EQ(TQFSPropFind(&set_, &n, &type, &index, &value, &length), 0u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(Bytes((uint8_t*)value, (uint8_t*)value + length), Cat({Utf16Bytes(u"Longer"), {0, 0}}));
}

TEST_F(PropSet, FindWantsTheWholeName) {
  ASSERT_EQ(AddString(u"Label", u"X"), 0u);
  ASSERT_EQ(AddString(u"VolumeInfo", u"Y"), 0u);
  const struct {
    const char16_t* name;
    TQFS_STATUS status;
    // The comparison covers the whole name and respects case: neither the shorter Lab, the longer
    // LabelX nor label finds Label.
    ULONG index;
  } cases[] = {
      {u"Label", 0, 0}, {u"VolumeInfo", 0, 1}, {u"Lab", 0xCBCE0015u, 0},
      {u"Volume", 0xCBCE0015u, 0}, {u"label", 0xCBCE0015u, 0}, {u"LabelX", 0xCBCE0015u, 0},
      {u"", 0xCBCE0015u, 0},
  };
  for (const auto& c : cases) {
    UNICODE_STRING n = Counted(c.name);
    // Values other than zero make it visible that a failed find clears its outputs.
    ULONG type = 7, index = 7, length = 7;
    PVOID value = &type;
    // An unrelated status shows that a successful find stores its 0 as well, instead of leaving
    // the old value.
    TQFSSetLastStatus(0x12345678u);
    EXPECT_EQ(TQFSPropFind(&set_, &n, &type, &index, &value, &length), c.status);
    EXPECT_EQ(TQFSGetLastStatus(), c.status) << "find records its result";
    if (c.status == 0) {
      EXPECT_EQ(index, c.index);
    } else {
      EXPECT_EQ(type, 0u) << "outputs are cleared first";
      EXPECT_EQ(index, 0u);
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(length, 0u);
    }
  }
}

TEST_F(PropSet, GetByIndex) {
  ASSERT_EQ(AddBinary(u"0", {1, 2, 3, 4}, true), 0u);
  ASSERT_EQ(AddString(u"Label", u"SYS"), 0u);
  ULONG type = 0, length = 0;
  PCWSTR name = nullptr;
  PVOID value = nullptr;
  ASSERT_EQ(TQFSPropGet(&set_, 1, &type, &name, &value, &length), 0u);
  EXPECT_EQ(type, 1u);
  // 12 bytes are the five letters of Label and the terminator.
  EXPECT_EQ(Bytes((const uint8_t*)name, (const uint8_t*)name + 12), Cat({Utf16Bytes(u"Label"), {0, 0}}));
  EXPECT_EQ(Bytes((uint8_t*)value, (uint8_t*)value + length), Cat({Utf16Bytes(u"SYS"), {0, 0}}));
  // An output that isn't wanted may be null, here the name.
  ASSERT_EQ(TQFSPropGet(&set_, 0, &type, nullptr, &value, &length), 0u);
  EXPECT_EQ(type, 0x12u);
  EXPECT_EQ(Bytes((uint8_t*)value, (uint8_t*)value + length), Bytes({1, 2, 3, 4}));
  // Index 2 equals the count and is the first one out of range.
  EXPECT_EQ(TQFSPropGet(&set_, 2, &type, &name, &value, &length), 0xCBCE0012u);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0012u);
  EXPECT_EQ(TQFSPropGet(nullptr, 0, &type, &name, &value, &length), 0xCBCE0008u);
}

TEST_F(PropSet, RecordValueSkipsRecordsOfAPackedRun) {
  ASSERT_EQ(AddBinary(u"0", {9, 8, 7}, true), 0u);
  ASSERT_EQ(AddString(u"Label", u"SYS"), 0u);
  ASSERT_EQ(AddBinary(u"DriveInfo", {5, 5}), 0u);
  // The run is walked by record sizes alone. No length is passed, so the caller has to keep the
  // index within the run.
  const uint8_t* run = set_.Records.pData;
  EXPECT_EQ((const uint8_t*)TQFSPropRecordValue(run, 0), run + 12);
  EXPECT_EQ(*(const uint8_t*)TQFSPropRecordValue(run, 0), 9);
  // The first record has 8 + 4 + 3 = 15 bytes. In the second, the head and Label with its
  // terminator take 8 + 12 = 20 before the value.
  EXPECT_EQ((const uint8_t*)TQFSPropRecordValue(run, 1), run + 15 + 20);
  // The Label record is 28 bytes long, so the third starts at 43. Its head and DriveInfo with a
  // terminator take another 8 + 20 = 28.
  EXPECT_EQ((const uint8_t*)TQFSPropRecordValue(run, 2), run + 15 + 28 + 28);
}

TEST_F(PropSet, DeleteByNameAndByIndex) {
  for (const char16_t* n : {u"a", u"b", u"c", u"d"}) ASSERT_EQ(AddString(n, n), 0u);
  UNICODE_STRING b = Counted(u"b");
  EXPECT_EQ(TQFSPropDelete(&set_, &b), 0u);
  EXPECT_EQ(Names(&set_), (std::vector<std::u16string>{u"a", u"c", u"d"}));
  // With b gone, d has moved from index 3 to 2.
  EXPECT_EQ(TQFSPropDeleteAt(&set_, 2), 0u);  // the last record
  EXPECT_EQ(Names(&set_), (std::vector<std::u16string>{u"a", u"c"}));
  // Each remaining record has 8 + 4 + 4 = 16 bytes. The write position has to go back together
  // with the used size, or the next append would leave a gap.
  EXPECT_EQ(set_.Records.ulUsed, 2u * 16);
  EXPECT_EQ(set_.Records.ulWritePos, 2u * 16);
  EXPECT_EQ(TQFSPropDeleteAt(&set_, 2), 0xCBCE0012u);
  const Bytes before = SetBytes(set_);
  TQFSSetLastStatus(0);
  EXPECT_EQ(TQFSPropDelete(&set_, &b), 0xCBCE0015u);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0015u);
  EXPECT_EQ(SetBytes(set_), before) << "deleting a missing name changes nothing";
  // Index 0 works twice because the following record moves down into its place.
  EXPECT_EQ(TQFSPropDeleteAt(&set_, 0), 0u);
  EXPECT_EQ(TQFSPropDeleteAt(&set_, 0), 0u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 0u);
  EXPECT_EQ(set_.Records.ulUsed, 0u);
}

TEST_F(PropSet, ArgumentChecks) {
  UNICODE_STRING n = Counted(u"x");
  // A name without a buffer counts as missing, unlike an empty name that has one.
  UNICODE_STRING noBuffer = {0, 0, nullptr};
  const uint8_t v[2] = {0, 0};
  EXPECT_EQ(TQFSPropAdd(nullptr, &n, v, 2, 2), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropAdd(&set_, nullptr, v, 2, 2), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropAdd(&set_, &noBuffer, v, 2, 2), 0xCBCE0008u);
  // These values lie right beside the accepted types 1, 2, 0x11 and 0x12.
  for (ULONG type : {0u, 3u, 0x10u, 0x13u})
    EXPECT_EQ(TQFSPropAdd(&set_, &n, v, 2, type), 0xCBCE0009u) << type;
  // A string's length counts its terminator: shorter lengths have no room for it.
  EXPECT_EQ(TQFSPropAdd(&set_, &n, v, 1, 1), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropAdd(&set_, &n, v, 0, 0x11), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropAddString(&set_, &n, nullptr, FALSE), 0xCBCE0008u);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropFind(nullptr, &n, nullptr, nullptr, nullptr, nullptr), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropGetCount(nullptr), 0u);
  EXPECT_EQ(TQFSPropDeleteAt(nullptr, 0), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropRebuildIndex(nullptr), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropCopy(nullptr, &set_), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropClear(nullptr), 0xCBCE0008u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 0u) << "nothing was added";
}

TEST_F(PropSet, SizesThatWouldWrapFailWithTheMemoryStatusAndClearNothing) {
  ASSERT_EQ(AddString(u"Label", u"SYS"), 0u);
  UNICODE_STRING n = Counted(u"big");
  // Head and name need 8 + 8 bytes. Added to 0xFFFFFFF8 that gives 8 in 32 bits, a size that looks
  // harmless. The sum is refused before the set is touched, so Label survives. The null value
  // means no buffer of that length is needed.
  EXPECT_EQ(TQFSPropAdd(&set_, &n, nullptr, 0xFFFFFFFFu, 2), 0xCBCE0002u);
  EXPECT_EQ(TQFSPropAdd(&set_, &n, nullptr, 0xFFFFFFF8u, 2), 0xCBCE0002u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 1u);
  // A size that does not wrap but that no ring may hold fails in the append, which clears the set.
  EXPECT_EQ(TQFSPropAdd(&set_, &n, nullptr, 0x50000000u, 2), 0xCBCE0002u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 0u);
  EXPECT_EQ(set_.Records.ulUsed, 0u);
}

TEST_F(PropSet, NullValueStoresZeros) {
  UNICODE_STRING n = Counted(u"z");
  ASSERT_EQ(TQFSPropAdd(&set_, &n, nullptr, 5, 2), 0u);
  // The same name again replaces the binary record, so one string of 8 + 4 + 6 = 18 bytes is left.
  // Its six zero bytes include the terminator.
  ASSERT_EQ(TQFSPropAdd(&set_, &n, nullptr, 6, 1), 0u);
  EXPECT_EQ(SetBytes(set_), Cat({U32(18), U32(1), Utf16Bytes(u"z"), {0, 0}, Bytes(6, 0)}));
}

TEST_F(PropSet, RebuildAcceptsSoundRuns) {
  ASSERT_EQ(AddBinary(u"0", Bytes(72, 3), true), 0u);
  ASSERT_EQ(AddString(u"Label", u"DATA"), 0u);
  ASSERT_EQ(AddBinary(u"VolumeInfo", Bytes(13, 1)), 0u);
  // The bytes are copied out first, because LoadRaw clears the set they come from.
  const Bytes raw = SetBytes(set_);
  ASSERT_EQ(LoadRaw(raw), 0u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 3u);
  EXPECT_EQ(Names(&set_), (std::vector<std::u16string>{u"0", u"Label", u"VolumeInfo"}));
  // A run without bytes is valid and gives a set without properties.
  EXPECT_EQ(LoadRaw({}), 0u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 0u);
}

TEST_F(PropSet, RebuildRejectsDamagedRuns) {
  // Two sound records of 16 and 22 bytes. Placed before a damaged one, they show that the rebuild
  // checks beyond the first record.
  const Bytes good = Cat({U32(16), U32(0x12), Utf16Bytes(u"0"), {0, 0}, U32(0x02000000)});
  const Bytes named = Cat({U32(22), U32(2), Utf16Bytes(u"Name"), {0, 0}, {1, 2, 3, 4}});
  const struct {
    // Each case breaks one rule: a record must hold its head and a terminated name, must end
    // within the run, and no stray bytes may follow. With the size 0xFFFFFFFF at offset 16, an end
    // computed in 32 bits would wrap to 15 and seem to lie inside.
    const char* what;
    Bytes raw;
  } cases[] = {
      {"size 0", Cat({good, U32(0), U32(2), {0, 0}})},
      {"size below head and terminator", Cat({good, U32(9), U32(2), {0}})},
      {"size below head and name", Cat({good, U32(12), U32(2), Utf16Bytes(u"Na")})},
      {"name without terminator inside the record", Cat({U32(14), U32(2), Utf16Bytes(u"Nam")})},
      {"record past the end", Cat({good, U32(40), U32(2), {0, 0}})},
      {"first record past the end", Cat({U32(17), U32(2), {0, 0}})},
      {"three bytes left", Cat({good, {1, 0, 0}})},
      {"one byte left", Cat({named, {0}})},
      {"size of 4 GiB less 1", Cat({good, U32(0xFFFFFFFFu), U32(2), {0, 0}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadRaw(c.raw), 0xCBCE000Du) << c.what;
    // Whatever the failed rebuild leaves in the index must still point into the used bytes, as a
    // caller could read it.
    for (ULONG i = 0; i < TQFSPropGetCount(&set_); i++) {
      PVOID value = nullptr;
      ULONG length = 0;
      ASSERT_EQ(TQFSPropGet(&set_, i, nullptr, nullptr, &value, &length), 0u) << c.what;
      EXPECT_LE((uint8_t*)value + length, set_.Records.pData + set_.Records.ulUsed) << c.what;
    }
  }
  // The same two records pass when nothing damaged follows, so the refusals above come from the
  // added parts.
  EXPECT_EQ(LoadRaw(Cat({good, named})), 0u);
  EXPECT_EQ(TQFSPropGetCount(&set_), 2u);
}

TEST_F(PropSet, CopyAddsEveryRecordWithItsType) {
  ASSERT_EQ(AddBinary(u"0", Bytes(4, 7), true), 0u);
  ASSERT_EQ(AddString(u"Label", u"SYS"), 0u);
  ASSERT_EQ(AddString(u"Name", u"N", true), 0u);
  UNICODE_STRING label = Counted(u"Label"), old = Counted(u"OLD");
  // The target already has a Label. The copy replaces it and puts it in the source's order, so
  // both sets end with equal bytes.
  ASSERT_EQ(TQFSPropAddString(&other_, &label, &old, FALSE), 0u);
  EXPECT_EQ(TQFSPropCopy(&other_, &set_), 0u);
  EXPECT_EQ(Names(&other_), (std::vector<std::u16string>{u"0", u"Label", u"Name"}));
  EXPECT_EQ(SetBytes(other_), SetBytes(set_));
  // Adding replaces equal names, so a set copied onto itself would be changing the records it
  // reads; the result must still be the same.
  EXPECT_EQ(TQFSPropCopy(&set_, &set_), 0u);
  EXPECT_EQ(SetBytes(set_), SetBytes(other_)) << "a set copied onto itself stays as it was";
  // A null source is accepted as nothing to copy, while ArgumentChecks shows that a null target is
  // refused.
  EXPECT_EQ(TQFSPropCopy(&other_, nullptr), 0u);
}

TEST(PropSetLife, CreateAndDestroy) {
  PTQFS_PROPERTY_SET set = TQFSPropCreate();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(TQFSPropGetCount(set), 0u);
  UNICODE_STRING n = Counted(u"Label"), v = Counted(u"X");
  // The set still holds a record when it is destroyed, so the destroy is tried on a filled set and
  // not just an empty one.
  ASSERT_EQ(TQFSPropAddString(set, &n, &v, FALSE), 0u);
  EXPECT_EQ(TQFSPropDestroy(set), 0u);
  EXPECT_EQ(TQFSPropDestroy(nullptr), 0xCBCE0008u);
}

}  // namespace
