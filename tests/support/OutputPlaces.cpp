// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OutputPlaces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/TempDir.h"

namespace iom::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a file writer against one prepared place after another and compares what is on disk
// afterwards with what was there before. Each table row pairs a function that sets a place up with
// one that checks it, and Try carries a fresh Trial through both, with the timed write between
// them. The Trial holds the paths, the old file's inode, the open descriptors and the writer's
// answer, so no row depends on another's leftovers. CheckOwnPlaces works the other way round: the
// writer picks the name and calls back to have the place set up before it writes.
constexpr const char* kOld = "old content\n";
constexpr uid_t kNobody = 65534;
constexpr auto kPrompt = std::chrono::seconds(5);  // a refusal comes at once, never after a wait
const dev_t kNullDevice = makedev(1, 3);
const dev_t kFullDevice = makedev(1, 7);

bool Root() { return ::geteuid() == 0; }

// A character device with the numbers `rdev` at `path` when we are root, else the
// system's own (`system`).
std::string Device(const std::string& path, dev_t rdev, const char* system) {
  if (!Root()) return system;
  // ADD_FAILURE records the failure and goes on, where a fatal assertion would not compile in a
  // function that returns a value.
  if (::mknod(path.c_str(), S_IFCHR | 0666, rdev) != 0) ADD_FAILURE() << "mknod " << path << ": " << std::strerror(errno);
  return path;
}

bool IsDevice(const std::string& path, dev_t rdev) {
  struct stat st {};
  // lstat does not follow a link, so a device replaced by a link to an equal device does not pass.
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

bool IsKind(const std::string& path, mode_t kind) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  // Follows links, unlike IsKind and IsDevice; 0 stands for a file that is not there.
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string LinkText(const std::string& path) {
  std::error_code ec;
  // With the error code a path that is no link gives empty text instead of an exception, so a
  // replaced link shows up as a failed comparison.
  return fs::read_symlink(path, ec).string();
}

void Link(const std::string& to, const std::string& path) {
  if (::symlink(to.c_str(), path.c_str()) != 0) ADD_FAILURE() << "symlink " << path;
}

// Reads a FIFO on a thread of its own until its writer has closed it.
class FifoReader {
 public:
  // O_NONBLOCK lets the open return before any writer has come; a plain read-only open of a FIFO
  // would wait here for one.
  explicit FifoReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    // Started in the body, once the members that Run uses have been initialised.
    m_thread = std::thread([this] { Run(); });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // What it read. The writer has ended: what it wrote is read within a moment.
  std::string Finish() {
    // Cuts the thread's limit from 30 seconds to one more second before joining it, so a FIFO that
    // was never written to cannot hold the test up. The destructor may call this again: the thread
    // is then no longer joinable and the descriptor is -1.
    m_until = Clock::now() + std::chrono::seconds(1);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    return m_bytes;
  }

 private:
  void Run() {
    char buffer[4096];
    while (m_fd >= 0 && Clock::now() < m_until.load()) {
      // No end before a writer has come: a FIFO tells its end only once one has gone.
      pollfd p{m_fd, POLLIN, 0};
      // The 50 ms timeout brings the loop back to its condition, where it notices a limit that
      // Finish has shortened.
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) m_bytes.append(buffer, static_cast<std::size_t>(n));
      // 0 bytes means that the last writer has closed its end. EAGAIN and EINTR only mean that
      // there is nothing to read just now.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
  }

  int m_fd;
  // Atomic because Finish changes it while Run reads it. m_bytes needs no lock: Finish reads it
  // only after the join.
  std::atomic<Clock::time_point> m_until{Clock::now() + std::chrono::seconds(30)};
  std::string m_bytes;
  std::thread m_thread;
};

// One write of a writer to one place.
struct Trial {
  // Declared first and so destroyed last: the reader's thread has ended before the folder goes.
  TempDir dir;
  std::string path;   // what the writer is given
  std::string other;  // what the place points at (a link's file, a device)
  ino_t inode = 0;    // the file's before the write
  std::unique_ptr<FifoReader> reader;
  int pipe[2] = {-1, -1};
  int socket = -1;
  bool ok = false;
  std::string error;
  Clock::duration took{};

  Trial() = default;
  // A copy would close the same descriptors a second time.
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;
  ~Trial() {
    for (int fd : {pipe[0], pipe[1], socket})
      if (fd >= 0) ::close(fd);
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  void Old(const std::string& file) {
    WriteFileBytes(file, kOld);
    // Taken before the writer runs, to tell later whether the file was replaced or changed in
    // place.
    inode = Inode(file);
  }
};

struct Place {
  const char* name;
  std::function<void(Trial&)> make;  // sets up the place and the path
  std::function<void(Trial&, const Writer&)> check;
  bool unprivileged = false;  // the write runs as a user who is not root
  bool root_only = false;
};

// The file was replaced by a new one (or, for a writer that adds, added to in place).
void ExpectWritten(const Trial& t, const std::string& file, const Writer& w) {
  const std::string bytes = ReadFileBytes(file);
  EXPECT_TRUE(IsKind(file, S_IFREG)) << file;
  if (w.appends) {
    // kOld is 12 bytes, so a file that was added to begins with those 12 and has at least 13.
    EXPECT_TRUE(bytes.starts_with(kOld) && bytes.size() > std::strlen(kOld)) << bytes;
    EXPECT_EQ(Inode(file), t.inode) << "added to in place";
  } else {
    // A project or settings file keeps the lines it does not own: only new bytes count.
    EXPECT_TRUE(bytes != kOld && !bytes.empty()) << bytes;
    // The bytes alone would not show a writer that empties the old file and fills it again; its
    // inode would stay the same.
    EXPECT_NE(Inode(file), t.inode) << "a new file took the old one's place";
  }
}

void ExpectRefused(const Trial& t, const std::string& named) {
  EXPECT_FALSE(t.ok);
  // The message has to hold the path, so "the child failed" from AsUnprivilegedUser does not pass
  // for a refusal.
  EXPECT_NE(t.error.find(named), std::string::npos) << t.error;
  EXPECT_LT(t.took, kPrompt);
}

// A device, a FIFO or a descriptor: written into, or refused by a writer of a file
// that is read back. True when it was to be written into.
bool ExpectWrittenInto(const Trial& t, const Writer& w) {
  // The return value tells the caller whether to expect bytes at the other end of the stream.
  if (w.refuses_streams) {
    ExpectRefused(t, t.path);
    return false;
  }
  EXPECT_TRUE(t.ok) << t.error;
  return true;
}

const std::vector<Place>& Places() {
  static const std::vector<Place> places = {
      {"a file",
       [](Trial& t) {
         t.path = t.File("out");
         t.Old(t.path);
       },
       [](Trial& t, const Writer& w) {
         EXPECT_TRUE(t.ok) << t.error;
         ExpectWritten(t, t.path, w);
       }},
      {"a new file", [](Trial& t) { t.path = t.File("out"); },
       [](Trial& t, const Writer&) {
         EXPECT_TRUE(t.ok) << t.error;
         EXPECT_TRUE(IsKind(t.path, S_IFREG) && !ReadFileBytes(t.path).empty());
       }},
      {"a link to a file",
       [](Trial& t) {
         t.path = t.File("out");
         t.other = t.File("real.txt");
         t.Old(t.other);
         // Link text is resolved from the link's own folder, so a writer that looked for
         // "real.txt" in the working directory would miss the file.
         Link("real.txt", t.path);
       },
       [](Trial& t, const Writer& w) {
         EXPECT_TRUE(t.ok) << t.error;
         EXPECT_EQ(LinkText(t.path), "real.txt") << "the link stays a link";
         ExpectWritten(t, t.other, w);
       }},
      {"a link into a folder we may not write",
       [](Trial& t) {
         // The write runs as another user, who must be able to pass through this folder to reach
         // the link.
         fs::permissions(t.dir.path(), fs::perms(0755));
         fs::create_directory(t.File("locked"));
         t.path = t.File("out");
         t.other = t.File("locked/f");
         t.Old(t.other);
         fs::permissions(t.other, fs::perms(0666));  // only the folder refuses
         // Set last: once the folder is read-only, a user who is not root could no longer create
         // the file in it.
         fs::permissions(t.File("locked"), fs::perms(0555));
         Link("locked/f", t.path);
       },
       [](Trial& t, const Writer&) {
         ExpectRefused(t, t.path);
         EXPECT_EQ(ReadFileBytes(t.other), kOld);
         EXPECT_EQ(LinkText(t.path), "locked/f");
         // One entry, the old file: no temporary file was left beside it.
         EXPECT_EQ(std::distance(fs::directory_iterator(t.File("locked")), fs::directory_iterator()), 1);
         fs::permissions(t.File("locked"), fs::perms(0755));  // for the folder's removal
       },
       true},
      {"a link another user made in a shared folder",
       [](Trial& t) {
         fs::create_directory(t.File("shared"));
         // World-writable with the sticky bit, as /tmp is: anyone may add a name, but only its
         // owner, the folder's owner or root may remove it.
         fs::permissions(t.File("shared"), fs::perms(01777));
         t.other = t.File("victim");
         t.Old(t.other);
         t.path = t.File("shared/out");
         Link("../victim", t.path);
         // lchown changes the owner of the link itself; chown would follow it and give away the
         // victim. Changing an owner takes root, hence root_only.
         if (::lchown(t.path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "lchown";
       },
       [](Trial& t, const Writer&) {
         ExpectRefused(t, t.path);
         EXPECT_EQ(ReadFileBytes(t.other), kOld);
         EXPECT_EQ(LinkText(t.path), "../victim");
       },
       false, true},
      {"the null device", [](Trial& t) { t.path = Device(t.File("null"), kNullDevice, "/dev/null"); },
       [](Trial& t, const Writer& w) {
         ExpectWrittenInto(t, w);
         EXPECT_TRUE(IsDevice(t.path, kNullDevice)) << "the device is still there";
       }},
      {"the full device", [](Trial& t) { t.path = Device(t.File("full"), kFullDevice, "/dev/full"); },
       [](Trial& t, const Writer&) {
         // Each write to this device fails with ENOSPC, so a writer that accepts streams has to
         // report an error here too.
         ExpectRefused(t, t.path);
         EXPECT_TRUE(IsDevice(t.path, kFullDevice)) << "the device is still there";
       }},
      {"a link to the null device",
       [](Trial& t) {
         t.other = Device(t.File("null"), kNullDevice, "/dev/null");
         t.path = t.File("out");
         Link(t.other, t.path);
       },
       [](Trial& t, const Writer& w) {
         ExpectWrittenInto(t, w);
         EXPECT_EQ(LinkText(t.path), t.other);
         EXPECT_TRUE(IsDevice(t.other, kNullDevice));
       }},
      {"a FIFO that a program reads",
       [](Trial& t) {
         t.path = t.File("fifo");
         if (::mkfifo(t.path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
         t.reader = std::make_unique<FifoReader>(t.path);
       },
       [](Trial& t, const Writer& w) {
         // Both sides are true for a writer that accepts streams and both false for one that
         // refuses them: then not a byte may have arrived.
         EXPECT_EQ(ExpectWrittenInto(t, w), !t.reader->Finish().empty());
         EXPECT_TRUE(IsKind(t.path, S_IFIFO));
       }},
      {"a FIFO that nobody reads",
       [](Trial& t) {
         t.path = t.File("fifo");
         if (::mkfifo(t.path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
       },
       [](Trial& t, const Writer&) {
         // A plain open for writing waits until a reader comes, so the writer has to find out
         // without waiting that there is none.
         ExpectRefused(t, t.path);
         EXPECT_TRUE(IsKind(t.path, S_IFIFO));
       }},
      {"our standard output by name (/dev/fd/N)",
       [](Trial& t) {
         // Non-blocking because the Trial keeps the write end open: after a refusal the read in
         // the check would otherwise wait for ever.
         if (::pipe2(t.pipe, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe";
         t.path = "/dev/fd/" + std::to_string(t.pipe[1]);
       },
       [](Trial& t, const Writer& w) {
         std::array<char, 4096> buffer;
         EXPECT_EQ(ExpectWrittenInto(t, w), ::read(t.pipe[0], buffer.data(), buffer.size()) > 0);
       }},
      {"a missing folder", [](Trial& t) { t.path = t.File("missing/out"); },
       [](Trial& t, const Writer& w) {
         if (w.makes_folders) {
           EXPECT_TRUE(t.ok) << t.error;
           EXPECT_TRUE(IsKind(t.path, S_IFREG));
           return;
         }
         ExpectRefused(t, t.path);
         // A refused write must not leave a folder behind that it made on the way.
         EXPECT_FALSE(fs::exists(t.File("missing")));
       }},
      {"a folder",
       [](Trial& t) {
         t.path = t.File("out");
         fs::create_directory(t.path);
       },
       [](Trial& t, const Writer&) {
         ExpectRefused(t, t.path);
         EXPECT_TRUE(IsKind(t.path, S_IFDIR) && fs::is_empty(t.path));
       }},
      {"a socket",
       [](Trial& t) {
         t.path = t.File("out");
         t.socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, t.path.c_str(), sizeof address.sun_path - 1);
         if (::bind(t.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(t.socket, 1) != 0)
           ADD_FAILURE() << "socket";
       },
       [](Trial& t, const Writer&) {
         ExpectRefused(t, t.path);
         EXPECT_TRUE(IsKind(t.path, S_IFSOCK));
       }},
  };
  return places;
}

// The system's own devices, once every other place has shown that nothing is replaced.
const std::vector<Place>& SystemDevices() {
  static const std::vector<Place> places = {
      {"the system's /dev/null", [](Trial& t) { t.path = "/dev/null"; },
       [](Trial& t, const Writer& w) {
         ExpectWrittenInto(t, w);
         EXPECT_TRUE(IsDevice(t.path, kNullDevice));
       }},
      {"the system's /dev/full", [](Trial& t) { t.path = "/dev/full"; },
       [](Trial& t, const Writer&) {
         ExpectRefused(t, t.path);
         EXPECT_TRUE(IsDevice(t.path, kFullDevice));
       }},
  };
  return places;
}

void Try(const Writer& writer, const Place& place) {
  SCOPED_TRACE(std::string(writer.name) + " → " + place.name);
  Trial t;
  place.make(t);
  const auto began = Clock::now();
  if (place.unprivileged) {
    const std::string result = AsUnprivilegedUser([&] {
      std::string error;
      // The child can hand back only text, so empty means success, and the prefix keeps a refusal
      // from being empty even when the writer gave no message.
      return writer.write(t.path, &error) ? std::string() : "refused: " + error;
    });
    t.ok = result.empty();
    t.error = result;
  } else {
    t.ok = writer.write(t.path, &t.error);
  }
  t.took = Clock::now() - began;
  place.check(t, writer);
}

}  // namespace

std::string AsUnprivilegedUser(const std::function<std::string()>& write) {
  if (!Root()) return write();
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // The user id goes last: after setuid the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(1);
    const std::string result = write();
    if (::write(out[1], result.data(), result.size()) < 0) _exit(1);
    // _exit skips the exit handlers and the buffered output copied from the parent, which would
    // otherwise run or be printed twice.
    _exit(0);
  }
  ::close(out[1]);
  std::string result;
  std::array<char, 512> buffer;
  // Read to the end before waiting: a child with more text than the pipe holds would block in its
  // write and never exit.
  for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) result.append(buffer.data(), n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return result;
}

void CheckEveryPlace(const Writer& writer) {
  for (const Place& place : Places()) {
    if (place.root_only && !Root()) continue;
    Try(writer, place);
  }
  // Without root the table has already used the system's devices. HasFailure covers the whole
  // running test, so an earlier failure also keeps root away from them.
  if (!Root() || ::testing::Test::HasFailure()) return;
  for (const Place& place : SystemDevices()) Try(writer, place);
}

void CheckOwnPlaces(const OwnWriter& writer) {
  struct OwnPlace {
    const char* name;
    bool refused;
    std::function<void(Trial&, const std::string& path)> plant;
    std::function<void(Trial&, const std::string& path)> check;
  };
  const OwnPlace places[] = {
      {"our own file", false, [](Trial& t, const std::string& path) { t.Old(path); },
       [](Trial& t, const std::string& path) {
         // Own files are replaced whole, so the old bytes may not remain even as a beginning.
         EXPECT_FALSE(ReadFileBytes(path).starts_with(kOld));
         EXPECT_NE(Inode(path), t.inode);
       }},
      {"a link to another file", false,
       [](Trial& t, const std::string& path) {
         t.other = t.File("victim");
         t.Old(t.other);
         Link(t.other, path);
       },
       [](Trial& t, const std::string& path) {
         EXPECT_TRUE(IsKind(path, S_IFREG)) << "the link itself was replaced";
         EXPECT_EQ(ReadFileBytes(t.other), kOld) << "nothing was written through it";
       }},
      {"a FIFO", true, [](Trial&, const std::string& path) { ::mkfifo(path.c_str(), 0600); },
       [](Trial&, const std::string& path) { EXPECT_TRUE(IsKind(path, S_IFIFO)); }},
      {"a folder", true, [](Trial&, const std::string& path) { fs::create_directory(path); },
       [](Trial&, const std::string& path) { EXPECT_TRUE(IsKind(path, S_IFDIR)); }},
      {"a device", true, [](Trial&, const std::string& path) { Device(path, kNullDevice, ""); },
       [](Trial&, const std::string& path) { EXPECT_TRUE(IsDevice(path, kNullDevice)); }},
  };
  for (const OwnPlace& place : places) {
    // mknod needs root, so there would be no device at `path` to refuse.
    if (std::string(place.name) == "a device" && !Root()) continue;
    SCOPED_TRACE(std::string(writer.name) + " → " + place.name);
    Trial t;
    const std::string folder = t.File("own");
    std::string planted;
    const auto began = Clock::now();
    t.ok = writer.write(
        folder,
        [&](const std::string& path) {
          // Only the writer knows the name it chose; it is kept here for the checks below.
          planted = path;
          place.plant(t, path);
        },
        &t.error);
    t.took = Clock::now() - began;
    // Ends the function at once, since the checks below need that path.
    ASSERT_FALSE(planted.empty()) << "the writer named no file";
    if (place.refused) {
      ExpectRefused(t, planted);
    } else {
      EXPECT_TRUE(t.ok) << t.error;
    }
    place.check(t, planted);
  }
}

}  // namespace iom::test
