// A file archive of a small tree restored onto a folder of another volume: contents, sizes, times
// and attributes come back, folders are made before what they hold.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

// The root has an empty host: it is added to the archive but neither prepared nor compared.
struct TreeObject {
  const char16_t* name;  // as added; a folder when contents is empty and host ends with '/'
  std::string host;      // under the machine folder
  Bytes contents;
  uint32_t attributes;   // set on the source before the backup
};

// A failed search is reported but does not stop the test; data was zeroed first, so the caller
// then compares defined values.
EnvFindData Describe(const std::u16string& path) {
  EnvFindData data;
  memset(&data, 0, sizeof(data));
  EnvFindHandle* search = ENV_FIND_INVALID;
  EXPECT_EQ(EnvFindFirstW((PCWSTR)path.c_str(), &search, &data, sizeof(data)), 0) << "no " << std::string(path.begin(), path.end());
  if (search != ENV_FIND_INVALID && search != nullptr) EnvFindClose(search);
  return data;
}

// Builds the tree on C:, pulls it into small volumes, restores it below D:\Restore and compares
// each object with its source. The list names folders before their contents, and the preparation,
// the backup and the comparison all follow that order.
TEST(FileRestore, TreeComesBackUnderAnotherFolder) {
  // At 65536 bytes a record, 150000 bytes make 65536 + 65536 + 18928.
  const Bytes big = Pattern(150000, 5);  // three data records, one cut by a volume end
  const std::vector<TreeObject> objects = {
      {u"C:\\", "", {}, 0},
      {u"C:\\rtree", "volumes/c/rtree/", {}, 0x10},
      {u"C:\\rtree\\a.txt", "volumes/c/rtree/a.txt", Bytes(3000, 'a'), 0x20},
      {u"C:\\rtree\\empty.txt", "volumes/c/rtree/empty.txt", {}, 0x20},
      {u"C:\\rtree\\sub", "volumes/c/rtree/sub/", {}, 0x10},
      {u"C:\\rtree\\sub\\big.bin", "volumes/c/rtree/sub/big.bin", big, 0x21},
      {u"C:\\rtree\\sub\\deeper", "volumes/c/rtree/sub/deeper/", {}, 0x12},
      {u"C:\\rtree\\sub\\deeper\\c.txt", "volumes/c/rtree/sub/deeper/c.txt", Bytes(17, 'c'), 0x22},
  };
  // Distinct times and attributes on every source object.
  int64_t stamp = 130000000000000000ll;
  // The four times of one object lie 1000 units apart and the objects 10000000 units, one second,
  // so a time restored to the wrong field or object cannot match by chance.
  for (const TreeObject& o : objects) {
    if (o.host.empty()) continue;
    // The contents come before the attributes, because big.bin becomes read-only with 0x21.
    if (o.host.back() != '/') WriteHostFile(o.host, o.contents);
    const std::u16string path = u"\\??\\" + std::u16string(o.name);
    if (o.host.back() == '/') EnvDirCreateW((PCWSTR)path.c_str());
    LARGE_INTEGER c, a, w, ch;
    c.QuadPart = stamp;
    a.QuadPart = stamp + 1000;
    w.QuadPart = stamp + 2000;
    ch.QuadPart = stamp + 3000;
    stamp += 10000000;
    ASSERT_EQ(EnvFileSetBasicInfoW((PCWSTR)path.c_str(), &c, &a, &w, &ch, o.attributes), 0);
  }

  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  for (const TreeObject& o : objects) {
    UNICODE_STRING name = Counted(o.name);
    ASSERT_EQ(TQFSAddObject(h, &name), 0u);
  }
  h->ulBlockPos = 5000;
  const PullResult pulled = PullArchive(h, "rfiles", 64 * 1024, true);
  ASSERT_EQ(TQFSClose(h), 0u);
  ASSERT_EQ(pulled.status, 0u);
  // At least three volumes, so the restore has to change volumes more than once.
  ASSERT_GT(pulled.volumes.size(), 2u);

  const RestoreRun run = RunRestore(pulled, {{u"C:\\", u"\\??\\D:\\Restore\\"}}, {"\\??\\D:\\Restore"});
  EXPECT_EQ(run.stage, "");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.kinds, 1u);
  EXPECT_NE(run.screen.find("\n\rRestore completed successfully.\n\r"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("WARNING"), std::string::npos);
  EXPECT_EQ(run.screen.find("pos > maxLen"), std::string::npos);
  EXPECT_NE(run.screen.rfind(" 100% completed "), std::string::npos);
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
  for (const TreeObject& o : objects) {
    if (o.host.empty()) continue;
    SCOPED_TRACE(std::string(o.host));
    const std::u16string source = u"\\??\\" + std::u16string(o.name);
    // Dropping the three characters of "C:\" puts C:\rtree\a.txt at D:\Restore\rtree\a.txt, as the
    // mapping of the root does.
    const std::u16string target = u"\\??\\D:\\Restore\\" + std::u16string(o.name).substr(3);
    // Compared with the source as it stands now and not with the stamps above, because creating
    // the children after a folder was stamped can move that folder's times.
    const EnvFindData before = Describe(source);
    const EnvFindData after = Describe(target);
    EXPECT_EQ(after.FileAttributes, before.FileAttributes);
    EXPECT_EQ(after.CreationTime.QuadPart, before.CreationTime.QuadPart);
    EXPECT_EQ(after.EndOfFile.QuadPart, before.EndOfFile.QuadPart);
    // A folder gets its times when it is made, before what it holds is written, which moves the
    // other three again; a file gets them last.
    if (o.host.back() != '/') {
      EXPECT_EQ(after.LastAccessTime.QuadPart, before.LastAccessTime.QuadPart);
      EXPECT_EQ(after.LastWriteTime.QuadPart, before.LastWriteTime.QuadPart);
      EXPECT_EQ(after.ChangeTime.QuadPart, before.ChangeTime.QuadPart);
      // Ten characters are "volumes/c/", which leaves the path below the root, such as
      // rtree/a.txt.
      EXPECT_TRUE(HostFile("volumes/d/Restore/" + o.host.substr(10)) == o.contents);
    }
  }
  RemoveVolumes(pulled);
}

// A write error on one file costs that file its remaining data and gives a warning, but the
// restore goes on. The small file is added after the large one, to show that the next object still
// arrives whole.
TEST(FileRestore, AFileWhoseWriteFailsStopsReceivingData) {
  // 200000 bytes make three records of 65536 and one of 3392, so two more follow the one that
  // fails and must be dropped.
  const Bytes big = Pattern(200000, 8);
  WriteHostFile("volumes/c/wf/big.bin", big);
  WriteHostFile("volumes/c/wf/after.txt", Bytes(100, 'z'));
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  for (const char16_t* name : {u"C:\\", u"C:\\wf", u"C:\\wf\\big.bin", u"C:\\wf\\after.txt"}) {
    UNICODE_STRING n = Counted(name);
    ASSERT_EQ(TQFSAddObject(h, &n), 0u);
  }
  const PullResult pulled = PullArchive(h, "rwfail", 0, true);
  ASSERT_EQ(TQFSClose(h), 0u);
  RestoreRun run;
  {
    // Fails only the second write to this file. The inner block ends the fault before the results
    // are checked.
    ScopedFaults faults({"write \\??\\D:\\WF\\wf\\big.bin nth=2 status=STATUS_DISK_FULL"});
    run = RunRestore(pulled, {{u"C:\\", u"\\??\\D:\\WF\\"}}, {"\\??\\D:\\WF"});
  }
  // The run as a whole still succeeds; the failure shows only in the warning and in the closing
  // text.
  EXPECT_EQ(run.status, 0u) << run.stage;
  EXPECT_NE(run.screen.find("WARNING: \"D:\\WF\\wf\\big.bin\": can't write data, Offset=0x0 10000, Length=0x10000 ("),
            std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("\n\rRestore completed with warnings.\n\r"), std::string::npos);
  // Exactly the first record, 0x10000 bytes: a later record written after the failure would make
  // the file longer or different.
  EXPECT_TRUE(HostFile("volumes/d/WF/wf/big.bin") == Bytes(big.begin(), big.begin() + 0x10000))
      << "nothing after the failed write";
  EXPECT_TRUE(HostFile("volumes/d/WF/wf/after.txt") == Bytes(100, 'z')) << "the next object is restored";
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
