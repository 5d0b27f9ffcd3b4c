// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of our own: whatever stands under a name in it (a file, a link to a file, a
// dangling link, a link to a folder), a write replaces the name itself and nothing
// outside the folder changes; reads and locks never go through a link; the folder
// itself must be a private folder of ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/PrivateFolder.h"
#include "support/TempDir.h"

namespace iom {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;
using test::WriteFileBytes;

bool IsLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

TEST(PrivateFolder, AWriteReplacesWhatStandsUnderTheNameAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& outside)> plant;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"an older file", [](const fs::path& at, const fs::path&) { WriteFileBytes(at.string(), "old"); }},
      {"a link to a file", [](const fs::path& at, const fs::path& outside) {
         WriteFileBytes((outside / "victim").string(), "keep");
         fs::create_symlink(outside / "victim", at);
       }},
      {"a dangling link", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside / "made", at); }},
      {"a link to a folder", [](const fs::path& at, const fs::path& outside) { fs::create_directory_symlink(outside, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    std::string error;
    std::unique_ptr<PrivateFolder> folder = PrivateFolder::Open((dir.path() / "own").string(), &error);
    ASSERT_TRUE(folder) << error;
    const fs::path at = dir.path() / "own" / "x.ini";
    c.plant(at, outside);
    std::size_t outside_files = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside)) ++outside_files;

    ASSERT_TRUE(folder->WriteFile("x.ini", "new", &error)) << error;
    EXPECT_FALSE(IsLink(at));
    EXPECT_EQ(ReadFileBytes(at.string()), "new");
    EXPECT_EQ((fs::status(at).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside)) ++after;
    EXPECT_EQ(after, outside_files);
    if (fs::exists(outside / "victim")) {
      EXPECT_EQ(ReadFileBytes((outside / "victim").string()), "keep");
    }
    // Nothing but the file is left in the folder: no temporary.
    std::size_t in_folder = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "own")) ++in_folder;
    EXPECT_EQ(in_folder, 1u);
  }
}

TEST(PrivateFolder, ReadsAndLocksNeverGoThroughALink) {
  test::TempDir dir;
  std::unique_ptr<PrivateFolder> folder = PrivateFolder::Open(dir.File("own"), nullptr);
  ASSERT_TRUE(folder);
  WriteFileBytes(dir.File("project.qvl"), "someone else's");
  fs::create_symlink(dir.File("project.qvl"), dir.File("own/a.qvl"));
  fs::create_symlink(dir.File("made"), dir.File("own/a.lock"));
  std::string bytes, error;
  EXPECT_EQ(folder->ReadFile("a.qvl", 1000, bytes, &error), ReadOutcome::Failed);
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.find("符号链接"), std::string::npos) << error;
  EXPECT_EQ(folder->ReadFile("none.qvl", 1000, bytes, &error), ReadOutcome::Missing);
  WriteFileBytes(dir.File("own/big.qvl"), std::string(1001, 'x'));
  EXPECT_EQ(folder->ReadFile("big.qvl", 1000, bytes, &error), ReadOutcome::Failed);

  int err = 0;
  for (const bool create_new : {false, true}) {
    EXPECT_FALSE(folder->Lock("a.lock", create_new, &err));
    EXPECT_TRUE(err == ELOOP || err == EEXIST) << err;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("made"))));
  // A name moved into another folder of ours, or removed, is the link itself.
  std::unique_ptr<PrivateFolder> aside = PrivateFolder::Open(dir.File("own/aside"), nullptr);
  ASSERT_TRUE(aside);
  EXPECT_EQ(folder->MoveInto(*aside, "a.qvl"), 0);
  EXPECT_TRUE(IsLink(dir.File("own/aside/a.qvl")));
  aside->Remove("a.qvl");
  EXPECT_EQ(ReadFileBytes(dir.File("project.qvl")), "someone else's");
}

TEST(PrivateFolder, TheFolderIsAPrivateFolderOfOurs) {
  test::TempDir dir;
  std::string error;
  // Made private, with the folders above it.
  ASSERT_TRUE(PrivateFolder::Open(dir.File("a/b/own"), &error)) << error;
  EXPECT_EQ(fs::status(dir.File("a/b/own")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.File("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
  // One that others may enter is made private.
  fs::create_directories(dir.File("open"));
  fs::permissions(dir.File("open"), fs::perms::all);
  ASSERT_TRUE(PrivateFolder::Open(dir.File("open"), &error)) << error;
  EXPECT_EQ(fs::status(dir.File("open")).permissions() & fs::perms::all, fs::perms::owner_all);
  // A link to a folder, or a file, is refused; the link stays as it was.
  fs::create_directory_symlink(dir.File("open"), dir.File("link"));
  EXPECT_FALSE(PrivateFolder::Open(dir.File("link"), &error));
  EXPECT_NE(error.find("符号链接"), std::string::npos) << error;
  EXPECT_TRUE(IsLink(dir.File("link")));
  WriteFileBytes(dir.File("file"), "x");
  EXPECT_FALSE(PrivateFolder::Open(dir.File("file"), &error));
  // Another user's folder (only root can make one here).
  if (::geteuid() == 0) {
    fs::create_directories(dir.File("theirs"));
    ASSERT_EQ(::chown(dir.File("theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(PrivateFolder::Open(dir.File("theirs"), &error));
    EXPECT_NE(error.find("其他用户"), std::string::npos) << error;
  }
}

// What a write killed midway left (a temporary of a process that no longer runs) goes
// when the folder is next opened; a running writer's stays.
TEST(PrivateFolder, TemporariesOfEndedWritersGo) {
  test::TempDir dir;
  ASSERT_TRUE(PrivateFolder::Open(dir.File("own"), nullptr));
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  int status = 0;
  ::waitpid(ended, &status, 0);
  const std::string stale = dir.File("own/.x.ini.tmp" + std::to_string(ended) + "-0");
  const std::string running = dir.File("own/.x.ini.tmp" + std::to_string(::getpid()) + "-9");
  WriteFileBytes(stale, "half");
  WriteFileBytes(running, "half");
  ASSERT_TRUE(PrivateFolder::Open(dir.File("own"), nullptr));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
}

}  // namespace
}  // namespace iom
