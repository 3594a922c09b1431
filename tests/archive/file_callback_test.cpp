// The default volume I/O routine over volume files.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// Runs the default volume callback on real host files: a read opens the volume on demand and runs
// short at its end, and a close may be repeated. Context carries the callback's state for one
// case, an owned copy of the path plus the handle, and its destructor closes the file before it
// frees the name.
struct Context {
  TQFS_FILE_CONTEXT c{};
  explicit Context(const char16_t* name) {
    // A first read from this state opens the file, and a close returns to it.
    c.hFile = TQFS_NO_HANDLE;
    UNICODE_STRING s = Counted(name);
    EnvStringDuplicate(&c.FileName, &s);
  }
  ~Context() {
    TQFSFileCallback(&c, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr);
    EnvStringFree(&c.FileName);
  }
};

TEST(FileCallback, ReadsAVolumeFileAndClosesIt) {
  WriteHostFile("volumes/e/cb.001.xbk", Bytes{1, 2, 3, 4, 5});
  Context ctx(u"E:\\cb.001.xbk");
  UCHAR buffer[8] = {0};
  ULONG done = 9;
  ASSERT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_READ, buffer, 3, &done), 0u) << "opens on the first read";
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(buffer[2], 3);
  // Two of the five bytes remain, so a request for 8 gives a short count with status 0.
  ASSERT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_READ, buffer, 8, &done), 0u);
  EXPECT_EQ(done, 2u);
  ASSERT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_READ, buffer, 8, &done), 0u);
  EXPECT_EQ(done, 0u) << "the end of the file";
  EXPECT_EQ(TQFSFileCallback(&ctx.c, 4, buffer, 8, &done), 0u) << "other operations do nothing";
  EXPECT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(ctx.c.hFile, TQFS_NO_HANDLE);
  EXPECT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr), 0u) << "nothing open: success";
  EXPECT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_OPEN, nullptr, 0, nullptr), 0u);
  EXPECT_NE(ctx.c.hFile, TQFS_NO_HANDLE);
  RemoveHostFile("volumes/e/cb.001.xbk");
}

TEST(FileCallback, MissingVolumeFile) {
  Context ctx(u"\\??\\E:\\absent.001.xbk");
  size_t mark = ScreenMark();
  EXPECT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_OPEN, nullptr, 0, nullptr), TQFS_STATUS_CANT_OPEN);
  EXPECT_EQ(ScreenSince(mark), "") << "opening alone is silent";
  UCHAR buffer[4];
  ULONG done = 5;
  EXPECT_EQ(TQFSFileCallback(&ctx.c, TQFS_VOLUME_READ, buffer, 4, &done), TQFS_STATUS_CANT_OPEN);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ScreenSince(mark), "\n\rERROR: \"E:\\absent.001.xbk\": Cannot open backup file!\n\r");
}

}  // namespace
}  // namespace archive_test
