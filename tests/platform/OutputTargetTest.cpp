// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "platform/OutputStream.h"
#include "platform/OutputTarget.h"
#include "platform/SystemErrorText.h"
#include "support/OutputPlaces.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// The rule itself, for a whole content and for output that goes out piece by piece.
TEST(OutputTarget, EveryPlaceIsWrittenAsTheRuleSays) {
  test::CheckEveryPlace({"WriteOutput", false, [](const std::string& path, std::string* error) {
                           return WriteOutput(path, "the new content\n", error);
                         }});
  test::CheckEveryPlace({"OutputStream", true, [](const std::string& path, std::string* error) {
                           OutputStream stream;
                           return stream.Open(path, error) && stream.Write("a line\n", error) &&
                                  stream.Write("another line\n", error) && stream.Close(error);
                         }});
  test::CheckOwnPlaces({"WriteOutput (own)", [](const std::string& folder, const auto& plant, std::string* error) {
                          std::filesystem::create_directories(folder);
                          const std::string path = folder + "/copy.ini";
                          plant(path);
                          return WriteOutput(path, "the new content\n", error, OutputLinks::Own);
                        }});
}

// A reader that goes away in the middle: the write fails with EPIPE, whatever the
// program does with SIGPIPE (here: its default action, which would end this test), and
// no SIGPIPE is left waiting.
TEST(OutputTarget, AReaderThatLeavesGivesAFailedWriteNotASignal) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto old_action = std::signal(SIGPIPE, SIG_DFL);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::thread leaves([reader] {
    // Takes a little, as `head -c 10` does, and goes.
    char some[10];
    for (ssize_t got = 0; got <= 0;) got = read(reader, some, sizeof some);
    close(reader);
  });
  const std::string big(1 << 20, 'x');  // far more than a pipe holds
  std::string error;
  EXPECT_FALSE(WriteOutput(fifo, big, &error));
  leaves.join();
  EXPECT_EQ(error, fifo + ": " + SystemErrorText(EPIPE));
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  std::signal(SIGPIPE, old_action);
}

// An ostream over an OutputStream: whatever the sizes of the pieces, the bytes arrive
// in order; a write that fails makes the stream bad and keeps the reason.
TEST(OutputTarget, AStreamBufferKeepsOrderAndTellsAFailure) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  std::string expected;
  {
    OutputStream file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    OutputStreamBuf buffer(file);
    std::ostream out(&buffer);
    for (std::size_t size : {1u, 100u, 8191u, 8192u, 20000u, 3u}) {
      const std::string piece(size, static_cast<char>('a' + size % 26));
      out << piece << '\n';
      expected += piece + '\n';
    }
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(file.Error(), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), expected);

  OutputStream full;
  std::string error;
  ASSERT_TRUE(full.Open("/dev/full", &error)) << error;
  OutputStreamBuf buffer(full);
  std::ostream out(&buffer);
  out << "a line\n" << std::flush;
  EXPECT_FALSE(out.good());
  EXPECT_EQ(full.Error(), ENOSPC);
}

}  // namespace
}  // namespace iom
