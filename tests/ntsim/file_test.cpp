/*
 * Runs the simulated NT file calls against the volumes of a machine whose files live in a host
 * folder. Files are opened through NT names, often in another letter case than they were created
 * with, and the outcome is read back through a second NT call or by looking at the host file
 * directly. Much of what is tested is state held by open handles: the file position, the access
 * and sharing they were opened with, and the mark for deletion. The place of each NtClose
 * therefore matters, since a marked file goes away at the close and a handle left open takes part
 * in the next sharing check.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "tests/ntsim/nt_calls.h"

namespace {

using FileTest = MachineTest;

// Asks the host itself and so goes around the simulator. Any failure of stat counts as absent, not
// just a missing name. On a host that tells letter cases apart, the path must be spelled as the
// file was created.
bool HostExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

TEST_F(FileTest, CreateWriteReadPositionSizeAndDeleteUnderAnotherLetterCase) {
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\WINDOWS\\Notes.TXT", GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                     kSyncOptions, h),
            STATUS_SUCCESS);
  ASSERT_EQ(WriteAll(h, "hello, machine"), STATUS_SUCCESS);
  NtClose(h);
  EXPECT_TRUE(HostExists(HostPath('c', "WINDOWS/Notes.TXT")));

  // DELETE is requested here because the deletion mark set further down is refused on a handle
  // without it.
  ASSERT_EQ(OpenFile(u"\\??\\c:\\windows\\NOTES.txt", GENERIC_READ | DELETE, FILE_SHARE_READ, FILE_OPEN,
                     kSyncOptions, h),
            STATUS_SUCCESS);
  FILE_STANDARD_INFORMATION standard{};
  ASSERT_EQ(QueryStandard(h, standard), STATUS_SUCCESS);
  EXPECT_EQ(standard.EndOfFile.QuadPart, 14);
  EXPECT_EQ(standard.AllocationSize.QuadPart, 4096);  // one cluster of 8 x 512
  EXPECT_FALSE(standard.Directory);

  FILE_POSITION_INFORMATION position{};
  // Position 7 skips "hello, ", so 7 of the 14 bytes are left. Asking for 100 then returns those 7
  // with success, and only the next read, which starts at the end, reports the end of the file.
  position.CurrentByteOffset.QuadPart = 7;
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &position, sizeof position, FilePositionInformation), STATUS_SUCCESS);
  std::string text;
  ASSERT_EQ(ReadSome(h, 100, text), STATUS_SUCCESS);
  EXPECT_EQ(text, "machine");
  EXPECT_EQ(ReadSome(h, 100, text), STATUS_END_OF_FILE);
  ASSERT_EQ(NtQueryInformationFile(h, &iosb, &position, sizeof position, FilePositionInformation), STATUS_SUCCESS);
  // The position moved by the 7 bytes read, from 7 to 14, and the read that failed at the end left
  // it there.
  EXPECT_EQ(position.CurrentByteOffset.QuadPart, 14);
  LARGE_INTEGER at;
  at.QuadPart = 0;
  // An explicit offset takes the place of the current position, which stands at the end of the
  // file by now.
  ASSERT_EQ(ReadSome(h, 5, text, &at), STATUS_SUCCESS);
  EXPECT_EQ(text, "hello");

  // Setting the mark does not remove anything yet. The file only reports DeletePending, and the
  // host file stays until NtClose.
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &disposition, sizeof disposition, FileDispositionInformation),
            STATUS_SUCCESS);
  ASSERT_EQ(QueryStandard(h, standard), STATUS_SUCCESS);
  EXPECT_TRUE(standard.DeletePending);
  EXPECT_TRUE(HostExists(HostPath('c', "WINDOWS/Notes.TXT")));  // until the last handle closes
  NtClose(h);
  EXPECT_FALSE(HostExists(HostPath('c', "WINDOWS/Notes.TXT")));
  // Marking and closing are two steps of one deletion, so the event log must hold a single entry.
  EXPECT_EQ(ntsim::EventsOfKind("delete").size(), 1u);
}

// Tries the create dispositions on files that exist and files that do not. The information value
// tells the caller which of the two happened: FILE_OPEN_IF gives FILE_OPENED for a present file
// and FILE_CREATED for a missing one. Both it and the size are compared only after a successful
// open.
TEST_F(FileTest, DispositionsOnPresentAndMissingFiles) {
  struct Case {
    ULONG disposition;
    bool present;
    NTSTATUS status;
    ULONG_PTR information;
    uint64_t sizeAfter;
  } cases[] = {
      {FILE_OPEN, true, STATUS_SUCCESS, FILE_OPENED, 5},
      {FILE_OPEN, false, STATUS_OBJECT_NAME_NOT_FOUND, 0, 0},
      {FILE_CREATE, true, STATUS_OBJECT_NAME_COLLISION, 0, 5},
      {FILE_CREATE, false, STATUS_SUCCESS, FILE_CREATED, 0},
      {FILE_OPEN_IF, true, STATUS_SUCCESS, FILE_OPENED, 5},
      {FILE_OPEN_IF, false, STATUS_SUCCESS, FILE_CREATED, 0},
      {FILE_OVERWRITE, true, STATUS_SUCCESS, FILE_OVERWRITTEN, 0},
      {FILE_OVERWRITE, false, STATUS_OBJECT_NAME_NOT_FOUND, 0, 0},
      {FILE_OVERWRITE_IF, true, STATUS_SUCCESS, FILE_OVERWRITTEN, 0},
      {FILE_OVERWRITE_IF, false, STATUS_SUCCESS, FILE_CREATED, 0},
      {FILE_SUPERSEDE, true, STATUS_SUCCESS, FILE_SUPERSEDED, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every row gets its own file name, so that a file created or emptied by one row cannot change
    // the result of the next.
    std::string name = "case" + std::to_string(n++) + ".dat";
    // The temporary stream is closed at the end of this statement, so the 5 bytes are in the host
    // file before the NT call looks at it. A size of 5 afterwards means the content was kept, 0
    // that it was dropped or never there.
    if (c.present) std::ofstream(HostPath('d', name)) << "12345";
    std::u16string nt = u"\\??\\D:\\" + ntsim::Utf8ToUtf16(name);
    NtName n(nt);
    IO_STATUS_BLOCK iosb{};
    HANDLE h = nullptr;
    NTSTATUS st = NtCreateFile(&h, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &n.oa, &iosb, nullptr,
                               FILE_ATTRIBUTE_NORMAL, 0, c.disposition, kSyncOptions, nullptr, 0);
    EXPECT_EQ(st, c.status) << name;
    if (NT_SUCCESS(st)) {
      EXPECT_EQ(iosb.Information, c.information) << name;
      FILE_STANDARD_INFORMATION standard{};
      ASSERT_EQ(QueryStandard(h, standard), STATUS_SUCCESS);
      EXPECT_EQ(uint64_t(standard.EndOfFile.QuadPart), c.sizeAfter) << name;
      NtClose(h);
    } else {
      // A failed create overwrites the nullptr in h with INVALID_HANDLE_VALUE. Other tests rely on
      // this to see whether there is a handle to close.
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
  }
}

// Sharing is checked in both directions: the first open's share must allow the second's access,
// and the second's share must allow the access the first already has. In the second row a writer
// meets a share that allows reading only; for DELETE the first open must share deletion too.
TEST_F(FileTest, SecondOpenThatConflictsIsASharingViolation) {
  struct Case {
    ACCESS_MASK firstAccess;
    ULONG firstShare;
    ACCESS_MASK secondAccess;
    ULONG secondShare;
    NTSTATUS status;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, STATUS_SUCCESS},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, STATUS_SHARING_VIOLATION},
      {GENERIC_READ, 0, GENERIC_READ, kShareAll, STATUS_SHARING_VIOLATION},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, STATUS_SHARING_VIOLATION},  // second forbids the first's write
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, STATUS_SUCCESS},
      {GENERIC_READ, FILE_SHARE_READ, DELETE, kShareAll, STATUS_SHARING_VIOLATION},
      {GENERIC_READ, kShareAll, DELETE, kShareAll, STATUS_SUCCESS},
      {GENERIC_READ, 0, FILE_READ_ATTRIBUTES, 0, STATUS_SUCCESS},  // attribute opens take no part
  };
  std::ofstream(HostPath('c', "shared.bin")) << "x";
  for (const auto& c : cases) {
    HANDLE first = nullptr, second = nullptr;
    // With no other handle on the file this open cannot conflict, so a failure here means that an
    // earlier row left one open.
    ASSERT_EQ(OpenFile(u"\\??\\C:\\shared.bin", c.firstAccess, c.firstShare, FILE_OPEN, kSyncOptions, first),
              STATUS_SUCCESS);
    EXPECT_EQ(OpenFile(u"\\??\\C:\\SHARED.BIN", c.secondAccess, c.secondShare, FILE_OPEN, kSyncOptions, second),
              c.status)
        << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
    // Both handles are closed before the next row, as either would take part in its sharing check.
    // After a violation there is no second handle to close.
    if (second != INVALID_HANDLE_VALUE) NtClose(second);
    NtClose(first);
  }
}

TEST_F(FileTest, ReadOnlyFilesRefuseWritingAndDeletion) {
  HANDLE h = nullptr;
  // The read-only attribute does not bind the open that creates the file: this handle gets write
  // access, and only later opens are refused.
  ASSERT_EQ(OpenFile(u"\\??\\C:\\locked.txt", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, h,
                     FILE_ATTRIBUTE_READONLY),
            STATUS_SUCCESS);
  NtClose(h);
  NtName name(u"\\??\\C:\\locked.txt");
  FILE_BASIC_INFORMATION basic{};
  ASSERT_EQ(NtQueryAttributesFile(&name.oa, &basic), STATUS_SUCCESS);
  // The archive attribute is added to a new file on top of the attributes asked for.
  EXPECT_EQ(basic.FileAttributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_EQ(OpenFile(u"\\??\\C:\\locked.txt", GENERIC_WRITE, 0, FILE_OPEN, kSyncOptions, h), STATUS_ACCESS_DENIED);
  // Read access alone would be allowed, but this disposition replaces the content, so it is
  // refused like a write.
  EXPECT_EQ(OpenFile(u"\\??\\C:\\locked.txt", GENERIC_READ, 0, FILE_OVERWRITE_IF, kSyncOptions, h),
            STATUS_ACCESS_DENIED);
  EXPECT_EQ(NtDeleteFile(&name.oa), STATUS_CANNOT_DELETE);

  // Clearing the attribute (normal alone) makes it deletable.
  ASSERT_EQ(OpenFile(u"\\??\\C:\\locked.txt", FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_SUCCESS);
  // The block still holds the values from the query. In this NT call a time of zero means no
  // change, so clearing the block leaves the file's times alone. Zero attributes would mean no
  // change as well, which is why FILE_ATTRIBUTE_NORMAL must be given to clear them.
  basic = FILE_BASIC_INFORMATION{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &basic, sizeof basic, FileBasicInformation), STATUS_SUCCESS);
  NtClose(h);
  ASSERT_EQ(NtQueryAttributesFile(&name.oa, &basic), STATUS_SUCCESS);
  // The new value replaces the whole set, so the archive attribute is gone along with the
  // read-only one.
  EXPECT_EQ(basic.FileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(NtDeleteFile(&name.oa), STATUS_SUCCESS);
  EXPECT_EQ(NtQueryAttributesFile(&name.oa, &basic), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(FileTest, TimesAndAttributesSurviveInTheSideStore) {
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\E:\\dated.bin", GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, FILE_CREATE, kSyncOptions, h),
            STATUS_SUCCESS);
  ASSERT_EQ(WriteAll(h, "data"), STATUS_SUCCESS);
  FILE_BASIC_INFORMATION basic{};
  // Times count units of 100 ns. The four values lie 10000000 units, or one second, apart, so that
  // two fields mixed up in storing or loading would show.
  basic.CreationTime.QuadPart = 125000000000000000LL;
  basic.LastAccessTime.QuadPart = 125000000010000000LL;
  basic.LastWriteTime.QuadPart = 125000000020000000LL;
  basic.ChangeTime.QuadPart = 125000000030000000LL;
  basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &basic, sizeof basic, FileBasicInformation), STATUS_SUCCESS);
  ASSERT_EQ(WriteAll(h, "more"), STATUS_SUCCESS);  // an explicit write time stays
  NtClose(h);

  // A later process (a new attachment) sees the same.
  std::string error;
  // Attaching again makes the machine load its state from the folder, so the checks below cannot
  // be met from what the first attachment held in memory. The handle was closed before this.
  ntsim::Detach();
  ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
  NtName name(u"\\??\\e:\\DATED.BIN");
  FILE_NETWORK_OPEN_INFORMATION info{};
  ASSERT_EQ(NtQueryFullAttributesFile(&name.oa, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.CreationTime.QuadPart, basic.CreationTime.QuadPart);
  EXPECT_EQ(info.LastAccessTime.QuadPart, basic.LastAccessTime.QuadPart);
  EXPECT_EQ(info.LastWriteTime.QuadPart, basic.LastWriteTime.QuadPart);
  EXPECT_EQ(info.ChangeTime.QuadPart, basic.ChangeTime.QuadPart);
  EXPECT_EQ(info.FileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // Two writes of 4 bytes make 8: "more" went on at the position where "data" ended, also after
  // the attributes had been set in between.
  EXPECT_EQ(info.EndOfFile.QuadPart, 8);
}

TEST_F(FileTest, NewFilesTakeTheMachineClock) {
  LARGE_INTEGER now{};
  // The clock is read before the file is created, yet the file's times must equal it exactly. This
  // holds because the machine's clock does not advance during the create and the write.
  ASSERT_EQ(NtQuerySystemTime(&now), STATUS_SUCCESS);
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\clock.txt", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, h), STATUS_SUCCESS);
  ASSERT_EQ(WriteAll(h, "t"), STATUS_SUCCESS);
  NtClose(h);
  NtName name(u"\\??\\C:\\clock.txt");
  FILE_BASIC_INFORMATION basic{};
  ASSERT_EQ(NtQueryAttributesFile(&name.oa, &basic), STATUS_SUCCESS);
  // The default machine starts at a fixed time, so file times are reproducible.
  EXPECT_EQ(basic.CreationTime.QuadPart, now.QuadPart);
  EXPECT_EQ(basic.LastWriteTime.QuadPart, now.QuadPart);
  EXPECT_EQ(basic.FileAttributes, FILE_ATTRIBUTE_ARCHIVE);
}

// Checks which status each kind of wrong name or wrong type gets, since callers tell them apart. A
// missing folder on the way or an unknown drive letter gives "path not found", while a missing
// last part gives "name not found", as other tests here show.
TEST_F(FileTest, FoldersAndFilesAreKeptApart) {
  HANDLE h = nullptr;
  EXPECT_EQ(OpenFile(u"\\??\\C:\\WINDOWS", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_FILE_IS_A_DIRECTORY);
  EXPECT_EQ(OpenFile(u"\\??\\C:\\WINDOWS\\win.ini", GENERIC_READ, kShareAll, FILE_OPEN,
                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, h),
            STATUS_NOT_A_DIRECTORY);
  // Without FILE_DIRECTORY_FILE in the options, it is the trailing backslash on a file's name that
  // gets this refused.
  EXPECT_EQ(OpenFile(u"\\??\\C:\\WINDOWS\\win.ini\\", GENERIC_READ, kShareAll, FILE_OPEN,
                     FILE_SYNCHRONOUS_IO_NONALERT, h),
            STATUS_OBJECT_NAME_INVALID);
  EXPECT_EQ(OpenFile(u"\\??\\C:\\NoSuchFolder\\x.txt", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_OBJECT_PATH_NOT_FOUND);
  EXPECT_EQ(OpenFile(u"\\??\\C:\\bad|name", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_OBJECT_NAME_INVALID);
  // Dots are refused as a name, not resolved. Two steps up from WINDOWS would lead above the root
  // of the volume, and FILE_OPEN_IF would then create a file there.
  EXPECT_EQ(OpenFile(u"\\??\\C:\\WINDOWS\\..\\..\\escape", GENERIC_READ, kShareAll, FILE_OPEN_IF, kSyncOptions, h),
            STATUS_OBJECT_NAME_INVALID);
  EXPECT_EQ(OpenFile(u"\\??\\Q:\\x", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_OBJECT_PATH_NOT_FOUND);

  // A new folder; a folder with something in it cannot be deleted.
  const ULONG dirOptions = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
  // The handle has DELETE access, so that the refusal further down comes from the folder's content
  // and not from missing access.
  ASSERT_EQ(OpenFile(u"\\??\\C:\\Backup", FILE_LIST_DIRECTORY | DELETE, kShareAll, FILE_CREATE, dirOptions, h),
            STATUS_SUCCESS);
  HANDLE inner = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\backup\\a.txt", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, inner), STATUS_SUCCESS);
  NtClose(inner);
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  IO_STATUS_BLOCK iosb{};
  // A folder that is not empty is refused when the mark is set, not later at the close, where no
  // caller would learn of it.
  EXPECT_EQ(NtSetInformationFile(h, &iosb, &disposition, sizeof disposition, FileDispositionInformation),
            STATUS_DIRECTORY_NOT_EMPTY);
  NtClose(h);
  FILE_BASIC_INFORMATION basic{};
  NtName folder(u"\\??\\C:\\BACKUP");
  ASSERT_EQ(NtQueryAttributesFile(&folder.oa, &basic), STATUS_SUCCESS);
  EXPECT_EQ(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

// Requests the I/O manager refuses before it looks for the name.
TEST_F(FileTest, InvalidCombinationsOfACreateAreRefused) {
  const ULONG dirOptions = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
  // The rows break one rule each: a folder cannot be superseded or overwritten, whether it exists
  // or not; an open cannot ask for a folder and a non-folder at once; 0x8 is not a share flag; and
  // the disposition must not exceed the highest one defined.
  struct Case {
    const char16_t* name;
    ULONG disposition;
    ULONG options;
    ULONG share;
  } cases[] = {
      {u"\\??\\C:\\NewFolder", FILE_SUPERSEDE, dirOptions, kShareAll},
      {u"\\??\\C:\\NewFolder", FILE_OVERWRITE_IF, dirOptions, kShareAll},
      {u"\\??\\C:\\WINDOWS", FILE_OVERWRITE, dirOptions, kShareAll},
      {u"\\??\\C:\\NewFolder", FILE_OPEN_IF, dirOptions | FILE_NON_DIRECTORY_FILE, kShareAll},
      {u"\\??\\C:\\new.txt", FILE_OPEN_IF, kSyncOptions, kShareAll | 0x8u},
      {u"\\??\\C:\\new.txt", FILE_MAXIMUM_DISPOSITION + 1, kSyncOptions, kShareAll},
  };
  for (const Case& c : cases) {
    HANDLE h = nullptr;
    EXPECT_EQ(OpenFile(c.name, GENERIC_READ | GENERIC_WRITE, c.share, c.disposition, c.options, h),
              STATUS_INVALID_PARAMETER)
        << c.disposition << " " << c.options << " " << c.share;
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  }
  // Several rows use dispositions that create a missing file, so this shows that the refusal came
  // before anything was made on the host.
  EXPECT_FALSE(HostExists(HostPath('c', "NewFolder")));
  EXPECT_FALSE(HostExists(HostPath('c', "new.txt")));
  HANDLE h = nullptr;
  // The same name and folder options succeed with FILE_OPEN_IF alone, so neither of them was the
  // cause of the refusals above.
  ASSERT_EQ(OpenFile(u"\\??\\C:\\NewFolder", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN_IF, dirOptions, h),
            STATUS_SUCCESS);
  NtClose(h);
  EXPECT_TRUE(HostExists(HostPath('c', "NewFolder")));
}

TEST_F(FileTest, DeleteOnCloseAndEndOfFile) {
  HANDLE h = nullptr;
  // The deletion is asked for at the open, and no mark is set later. DELETE access must go with
  // this option.
  ASSERT_EQ(OpenFile(u"\\??\\D:\\temp.bin", GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                     kSyncOptions | FILE_DELETE_ON_CLOSE, h),
            STATUS_SUCCESS);
  FILE_END_OF_FILE_INFORMATION eof{};
  eof.EndOfFile.QuadPart = 10000;
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &eof, sizeof eof, FileEndOfFileInformation), STATUS_SUCCESS);
  FILE_STANDARD_INFORMATION standard{};
  ASSERT_EQ(QueryStandard(h, standard), STATUS_SUCCESS);
  EXPECT_EQ(standard.EndOfFile.QuadPart, 10000);
  // 10000 bytes need three clusters of 4096, and 3 x 4096 is 12288. Setting the end of the file
  // made it grow without a write.
  EXPECT_EQ(standard.AllocationSize.QuadPart, 12288);
  EXPECT_TRUE(HostExists(HostPath('d', "temp.bin")));
  NtClose(h);
  EXPECT_FALSE(HostExists(HostPath('d', "temp.bin")));
}

}  // namespace

namespace {

// The mark for deletion belongs to the file and blocks new opens, while the handle that set it can
// still take it back. Both opens share everything, so the refusal cannot be a sharing violation.
TEST_F(FileTest, AFileMarkedForDeletionCannotBeOpenedAgain) {
  HANDLE h = nullptr, again = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\going.txt", GENERIC_WRITE | DELETE, kShareAll, FILE_CREATE, kSyncOptions, h),
            STATUS_SUCCESS);
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &disposition, sizeof disposition, FileDispositionInformation),
            STATUS_SUCCESS);
  EXPECT_EQ(OpenFile(u"\\??\\C:\\going.txt", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, again),
            STATUS_DELETE_PENDING);
  // Taking the mark back keeps the file.
  disposition.DeleteFile = FALSE;
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &disposition, sizeof disposition, FileDispositionInformation),
            STATUS_SUCCESS);
  NtClose(h);
  EXPECT_TRUE(HostExists(HostPath('c', "going.txt")));
  // Without delete access the mark is refused.
  ASSERT_EQ(OpenFile(u"\\??\\C:\\going.txt", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h), STATUS_SUCCESS);
  // This handle was opened for reading only. The file itself is no longer marked, so the missing
  // DELETE access is the one reason left to refuse.
  disposition.DeleteFile = TRUE;
  EXPECT_EQ(NtSetInformationFile(h, &iosb, &disposition, sizeof disposition, FileDispositionInformation),
            STATUS_ACCESS_DENIED);
  NtClose(h);
}

}  // namespace
