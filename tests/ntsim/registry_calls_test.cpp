/*
 * Exercises the registry calls against the default machine: opening, creating, querying, setting,
 * deleting and enumerating. The tests start from the Session Manager key with its BootExecute
 * value, or from a new key under SOFTWARE. Results are checked through the NT calls and, in
 * places, through the event log or the machine's own store, which shows that a change went further
 * than the open handle.
 */
#include <cstring>

#include "tests/ntsim/nt_calls.h"

namespace {

const std::u16string kSessionManager = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

class RegistryTest : public MachineTest {
 protected:
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // open the test goes on and its later calls fail as well. The caller closes the handle.
  HANDLE OpenKey(const std::u16string& path) {
    NtName n(path);
    HANDLE key = nullptr;
    EXPECT_EQ(NtOpenKey(&key, KEY_READ | KEY_SET_VALUE, &n.oa), STATUS_SUCCESS);
    return key;
  }
  // The size of the vector is the buffer length given to the call, so size it before calling;
  // result receives the byte count that the call reports.
  NTSTATUS Query(HANDLE key, const std::u16string& name, std::vector<unsigned char>& buffer, ULONG& result) {
    UNICODE_STRING us = Counted(name);
    return NtQueryValueKey(key, &us, KeyValuePartialInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                           &result);
  }
};

TEST_F(RegistryTest, BootExecuteReadsAsMultiStringUnderAnyLetterCase) {
  HANDLE key = OpenKey(u"\\registry\\machine\\system\\currentcontrolset\\control\\SESSION MANAGER");
  std::vector<unsigned char> buffer(512);
  ULONG result = 0;
  ASSERT_EQ(Query(key, u"bootexecute", buffer, result), STATUS_SUCCESS);
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer.data());
  EXPECT_EQ(info->Type, REG_MULTI_SZ);
  // The length is given because the constructor would otherwise stop at the first null: 19
  // characters and two terminators make 21 units, or 42 bytes.
  std::u16string expected(u"autocheck autochk *\0\0", 21);
  ASSERT_EQ(info->DataLength, expected.size() * 2);
  EXPECT_EQ(std::memcmp(info->Data, expected.data(), info->DataLength), 0);
  EXPECT_EQ(result, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) + info->DataLength);
  EXPECT_EQ(NtClose(key), STATUS_SUCCESS);
  auto queries = ntsim::EventsOfKind("regquery");
  ASSERT_EQ(queries.size(), 1u);
  // The event keeps the name as the caller spelled it, not as it is stored.
  EXPECT_NE(queries[0].find("\"bootexecute\" status=0x00000000"), std::string::npos) << queries[0];
}

// The header takes 12 bytes and the data 42, so 54 are needed. Below 12 nothing fits and the
// buffer is too small; from 12 to 53 the header is filled in and the call reports an overflow; at
// 54 it succeeds. The needed size is reported each time, so a caller can ask with no buffer first.
TEST_F(RegistryTest, SmallBuffersGiveTooSmallOrOverflowWithTheHeader) {
  HANDLE key = OpenKey(kSessionManager);
  const ULONG dataLength = 42;  // "autocheck autochk *" and two terminators
  const ULONG need = 12 + dataLength;
  struct Case {
    ULONG size;
    NTSTATUS status;
    bool header;
  } cases[] = {{0, STATUS_BUFFER_TOO_SMALL, false},
               {11, STATUS_BUFFER_TOO_SMALL, false},
               {12, STATUS_BUFFER_OVERFLOW, true},
               {need - 1, STATUS_BUFFER_OVERFLOW, true},
               {need, STATUS_SUCCESS, true}};
  for (const auto& c : cases) {
    // One byte more than the call is told about. It must still be 0xEE afterwards, or the call
    // wrote past the end.
    std::vector<unsigned char> buffer(c.size + 1, 0xEE);
    ULONG result = 0;
    UNICODE_STRING us = Counted(u"BootExecute");
    NTSTATUS st = NtQueryValueKey(key, &us, KeyValuePartialInformation, c.size ? buffer.data() : nullptr, c.size,
                                  &result);
    EXPECT_EQ(st, c.status) << "size " << c.size;
    EXPECT_EQ(result, need) << "size " << c.size;
    if (c.header) {
      auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer.data());
      EXPECT_EQ(info->Type, REG_MULTI_SZ);
      EXPECT_EQ(info->DataLength, dataLength);
    }
    EXPECT_EQ(buffer[c.size], 0xEE) << "wrote past the buffer of " << c.size;
  }
  NtClose(key);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
  NtName missing(u"\\REGISTRY\\MACHINE\\SOFTWARE\\NoSuchVendor");
  // Starts as something other than null, so that the check below proves the failed open cleared
  // it.
  HANDLE key = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(NtOpenKey(&key, KEY_READ, &missing.oa), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  key = OpenKey(kSessionManager);
  std::vector<unsigned char> buffer(64);
  ULONG result = 0;
  EXPECT_EQ(Query(key, u"NoSuchValue", buffer, result), STATUS_OBJECT_NAME_NOT_FOUND);
  NtClose(key);
  // A handle is dead once closed, so closing it again must be refused.
  EXPECT_EQ(NtClose(key), STATUS_INVALID_HANDLE);
}

TEST_F(RegistryTest, CreateSetQueryAndDeleteAValueRelativeToARoot) {
  NtName software(u"\\REGISTRY\\MACHINE\\SOFTWARE");
  HANDLE root = nullptr;
  ULONG disposition = 0;
  ASSERT_EQ(NtCreateKey(&root, KEY_ALL_ACCESS, &software.oa, 0, nullptr, 0, &disposition), STATUS_SUCCESS);
  std::u16string sub = u"Zelmoran";
  UNICODE_STRING subName = Counted(sub);
  OBJECT_ATTRIBUTES oa;
  // With root given, the name is looked up below that key and so has no leading backslash.
  InitializeObjectAttributes(&oa, &subName, OBJ_CASE_INSENSITIVE, root, nullptr);
  HANDLE key = nullptr;
  ASSERT_EQ(NtCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  std::u16string value = u"C:\\Program Files\\Zelmoran";
  UNICODE_STRING name = Counted(u"ZelmoranDir");
  // The size is in bytes and includes the terminator: 25 characters make 52 bytes.
  ASSERT_EQ(NtSetValueKey(key, &name, 0, REG_SZ, value.data(), static_cast<ULONG>(value.size() * 2 + 2)),
            STATUS_SUCCESS);
  // Seen through the store by any later process.
  ntsim::RegValue stored;
  // Read by its full path, which also proves that the relative create put the key below SOFTWARE.
  ASSERT_TRUE(ntsim::AttachedMachine()->RegGet("\\REGISTRY\\MACHINE\\SOFTWARE\\Zelmoran", "ZelmoranDir", stored));
  EXPECT_EQ(stored.type, REG_SZ);
  EXPECT_EQ(stored.data.size(), value.size() * 2 + 2);

  // Creating a key that exists opens it, and only the disposition tells the difference. The value
  // set before is still there to be deleted.
  ASSERT_EQ(NtCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(NtDeleteValueKey(key, &name), STATUS_SUCCESS);
  EXPECT_EQ(NtDeleteValueKey(key, &name), STATUS_OBJECT_NAME_NOT_FOUND);
  std::vector<unsigned char> buffer(64);
  ULONG result = 0;
  EXPECT_EQ(Query(key, u"ZelmoranDir", buffer, result), STATUS_OBJECT_NAME_NOT_FOUND);
}

// The rescue start hides the value, not the key, which still opens. Enumeration must agree with
// the query: index 0 already reports the end.
TEST_F(RegistryTest, ARescueStartSeesNoBootExecute) {
  ntsim::SetRescue(true);
  HANDLE key = OpenKey(kSessionManager);
  std::vector<unsigned char> buffer(512);
  ULONG result = 0;
  EXPECT_EQ(Query(key, u"BootExecute", buffer, result), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(NtEnumerateValueKey(key, 0, KeyValuePartialInformation, buffer.data(), 512, &result),
            STATUS_NO_MORE_ENTRIES);
}

}  // namespace
