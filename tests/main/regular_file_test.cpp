/*
 * Checks that open_regular_file hands out a descriptor for regular files only, and what state that
 * descriptor is in. The first test plants a pipe, links and a folder and tries each with several
 * flag sets; the second opens, empties and creates real files. The result carries the descriptor,
 * the file's stat data and an error that is either an errno value or kNotRegularFile.
 */
#include "main/files/regular_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::finishes_past_fifo;
using file_testing::plant_fifo;
using file_testing::read_file;
using file_testing::TempDir;
using file_testing::write_file;

// Whatever is planted at a name, opening it neither waits nor reaches past it, and only a
// regular file is taken; a link's target and a pipe are left as they were.
TEST(RegularFile, OnlyARegularFileIsOpenedAndNothingWaits) {
  TempDir tmp;
  const fs::path outside = tmp.path() / "outside.txt";
  write_file(outside, "kept");
  const fs::path pipe = tmp.path() / "pipe";
  plant_fifo(pipe);
  const fs::path link = tmp.path() / "link";
  fs::create_symlink(outside, link);
  const fs::path folder = tmp.path() / "folder";
  fs::create_directories(folder);
  const fs::path device_link = tmp.path() / "null";
  fs::create_symlink("/dev/null", device_link);

  // The truncating sets matter most for the link: followed, they would empty outside.txt, which is
  // read back after the loop.
  const std::vector<int> flag_sets = {O_RDONLY, O_WRONLY | O_TRUNC, O_WRONLY | O_APPEND,
                                      O_WRONLY | O_CREAT | O_TRUNC, O_RDONLY | O_CREAT};
  for (const fs::path& planted : {pipe, link, folder, device_link}) {
    for (const int flags : flag_sets) {
      RegularFile opened;
      // A plain open of a pipe waits for its other end, for reading and for writing alike. The
      // result is assigned to a variable outside the lambda so that it can be checked afterwards.
      ASSERT_TRUE(finishes_past_fifo(pipe, [&] { opened = open_regular_file(planted, flags); }))
          << planted << " " << flags;
      EXPECT_FALSE(opened.ok()) << planted << " " << flags;
      // A folder opened for writing is refused by the system itself with EISDIR; opened read-only
      // it does open, and only the file type check turns it away.
      EXPECT_TRUE(opened.error == kNotRegularFile || opened.error == EISDIR)
          << planted << " " << flags << " " << opened.error;
    }
  }
  EXPECT_EQ(read_file(outside), "kept");
  // symlink_status looks at the name itself, so a pipe replaced by a file or a link would be
  // noticed.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_EQ(open_error_text(kNotRegularFile), "Not a regular file");

  // Followed only when asked to, and then still only to a regular file.
  RegularFile followed = open_regular_file(link, O_RDONLY, 0, FinalLink::Follow);
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed.info.st_size, 4);
  EXPECT_EQ(open_regular_file(device_link, O_RDONLY, 0, FinalLink::Follow).error, kNotRegularFile);
}

TEST(RegularFile, ARegularFileOpensBlockingAndIsEmptiedOnlyWhenAsked) {
  TempDir tmp;
  const fs::path file = tmp.path() / "a.txt";
  write_file(file, "before");
  RegularFile read = open_regular_file(file, O_RDONLY);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.info.st_size, 6);
  // The caller gets ordinary blocking reads, and close-on-exec keeps the descriptor out of
  // programs the process starts.
  EXPECT_EQ(::fcntl(read.fd.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(read.fd.get(), F_GETFD) & FD_CLOEXEC, 0);

  RegularFile emptied = open_regular_file(file, O_WRONLY | O_TRUNC);
  ASSERT_TRUE(emptied.ok());
  // The stat data describes the file after it was emptied, not the 6 bytes it held before.
  EXPECT_EQ(emptied.info.st_size, 0);
  EXPECT_EQ(read_file(file), "");

  EXPECT_EQ(open_regular_file(tmp.path() / "none", O_RDONLY).error, ENOENT);
  // O_EXCL makes an existing file an error, and the errno of the failed open is passed on
  // unchanged.
  EXPECT_EQ(open_regular_file(file, O_WRONLY | O_CREAT | O_EXCL).error, EEXIST);
  RegularFile created = open_regular_file(tmp.path() / "new", O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(::write(created.fd.get(), "x", 1), 1);
}

}  // namespace
}  // namespace zelk
