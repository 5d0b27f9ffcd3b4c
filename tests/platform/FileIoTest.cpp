// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/FileIo.h"
#include "platform/SystemErrorText.h"
#include "platform/TemporaryFile.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::set<std::string> FilesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A save killed while it writes: in a child process that the file size limit kills
// (SIGXFSZ) in the middle of writing its temporary.
void KillWhileWriting(const std::string& target, TemporaryFile::Kind kind) {
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {0, 0};
    setrlimit(RLIMIT_CORE, &limit);
    limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    TemporaryFile temp;
    if (temp.Open(target, kind) != 0) _exit(1);
    const std::string bytes(100000, 'x');
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(temp.fd(), bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(2);
      done += static_cast<std::size_t>(n);
    }
    _exit(3);  // not killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
}

// Both forms of the whole-file read give the same bytes and the same refusals: files
// empty, short, exactly at the limit and a few pages long; above the limit, missing,
// a folder and a FIFO (refused without blocking).
TEST(FileIo, ReadsFilesWholeIntoStringsAndFileBytes) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // written first when given
    std::size_t max_bytes;
    ReadOutcome outcome;
  };
  std::string pages(3 * 4096 + 7, '\0');
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<char>(i * 7);
  const Case cases[] = {
      {"empty", "", 10, ReadOutcome::Read},
      {"short", "a\r\nb", 10, ReadOutcome::Read},
      {"at_limit", std::string(10, 'x'), 10, ReadOutcome::Read},
      {"pages", pages, pages.size(), ReadOutcome::Read},
      {"over_limit", std::string(11, 'x'), 10, ReadOutcome::Failed},
      {"missing", std::nullopt, 10, ReadOutcome::Missing},
      {"fifo", std::nullopt, 10, ReadOutcome::Failed},
      {"", std::nullopt, 10, ReadOutcome::Failed},  // the folder itself
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    if (c.bytes) WriteFileBytes(path, *c.bytes);
    std::string text = "old";
    FileBytes bytes("old");
    EXPECT_EQ(ReadWholeFile(path, c.max_bytes, text), c.outcome) << c.name;
    EXPECT_EQ(ReadWholeFile(path, c.max_bytes, bytes), c.outcome) << c.name;
    const std::string expected = c.outcome == ReadOutcome::Read ? *c.bytes : "";
    EXPECT_EQ(text, expected) << c.name;
    EXPECT_EQ(std::string_view(bytes), expected) << c.name;
  }
}

TEST(FileIo, ASaveKilledMidwayLeavesNothingBehind) {
  for (TemporaryFile::Kind kind : {TemporaryFile::Kind::UnnamedIfPossible, TemporaryFile::Kind::Named}) {
    TempDir dir;
    const std::string path = dir.File("p.ini");
    WriteFileBytes(path, "old");
    bool unnamed = false;
    {
      TemporaryFile probe;
      ASSERT_EQ(probe.Open(path, kind), 0);
      unnamed = probe.unnamed();
    }

    KillWhileWriting(path, kind);
    EXPECT_EQ(ReadFileBytes(path), "old");
    // An unnamed temporary vanishes with the process; a named one stays until the
    // next save of the same file.
    if (unnamed) {
      EXPECT_EQ(FilesIn(dir), std::set<std::string>{"p.ini"});
    }
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "new", &error)) << error;
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(FilesIn(dir), std::set<std::string>{"p.ini"}) << static_cast<int>(kind);
  }
}

// Only our own hidden names of processes that have ended are removed.
TEST(FileIo, ASaveRemovesOnlyTheTemporariesOfEndedProcesses) {
  TempDir dir;
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getppid());
  const std::set<std::string> kept = {
      "p.ini",
      ".p.ini.tmp" + running + "-0",     // another program saving the same file now
      ".q.ini.tmp" + ended + "-0",       // another file's
      ".p.ini.tmp" + ended + "-0x",      // not a name we make
      ".p.ini.tmp" + ended,
      "p.ini.tmp" + ended + "-0",
  };
  for (const std::string& name : kept) WriteFileBytes(dir.File(name), "x");
  WriteFileBytes(dir.File(".p.ini.tmp" + ended + "-7"), "left by a killed save");
  ASSERT_TRUE(WriteFileAtomically(dir.File("p.ini"), "new"));
  EXPECT_EQ(FilesIn(dir), kept);
}

// Runs `write` as a user who may not create files in `folder` (the folder's owner stays
// root or us): as nobody in a child process when we are root, else with the folder's
// write permission taken away. Returns what `write` returned, "" on success.
std::string AsUserWhoCannotWriteTheFolder(const std::filesystem::path& folder,
                                          const std::function<std::string()>& write) {
  namespace fs = std::filesystem;
  const bool root = geteuid() == 0;
  fs::permissions(folder, root ? fs::perms(0755) : fs::perms(0555));
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    constexpr uid_t kNobody = 65534;
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(1);
    const std::string result = write();
    if (::write(out[1], result.data(), result.size()) < 0) _exit(1);
    _exit(0);
  }
  close(out[1]);
  std::string result;
  std::array<char, 512> buffer;
  for (ssize_t n; (n = read(out[0], buffer.data(), buffer.size())) > 0;) result.append(buffer.data(), n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::permissions(folder, fs::perms(0755));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return result;
}

// A shared folder that only its owner may change: a file in it that we may write is
// saved in place; where that cannot be, the message names the folder, which refused.
TEST(FileIo, AFolderThatRefusesATemporaryFileIsWrittenInPlaceOrNamed) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::optional<fs::perms> file;  // none: the file does not exist yet
    bool saved;
  } cases[] = {
      {"a writable file", fs::perms(0666), true},
      {"a new file", std::nullopt, false},
      {"a read-only file", fs::perms(0444), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    const std::string path = (shared / "p.qvl").string();
    if (c.file) {
      WriteFileBytes(path, "the old content, longer than the new");
      fs::permissions(path, *c.file);
    }
    const std::string error = AsUserWhoCannotWriteTheFolder(shared, [&] {
      std::string why;
      return WriteFileAtomically(path, "new", &why) ? std::string() : why;
    });
    if (c.saved) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(ReadFileBytes(path), "new") << c.name;
      EXPECT_EQ(fs::status(path).permissions(), *c.file) << c.name;
      EXPECT_EQ(FilesIn(dir), std::set<std::string>{"shared"}) << c.name;
    } else {
      EXPECT_EQ(error, shared.string() + ": " + SystemErrorText(EACCES)) << c.name;
      if (c.file) {
        EXPECT_EQ(ReadFileBytes(path), "the old content, longer than the new") << c.name;
      }
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(shared)) left.insert(entry.path().filename());
    EXPECT_EQ(left, c.file ? std::set<std::string>{"p.qvl"} : std::set<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace iom
