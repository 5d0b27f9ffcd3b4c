// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecoveryStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/ProjectFile.h"
#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"
#include "platform/SystemErrorText.h"

namespace iom {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStateFolder = ".local/state";
constexpr const char* kRecoveryFolderName = "recovery";
constexpr const char* kCopyExtension = ".qvl";
constexpr const char* kInfoExtension = ".ini";
constexpr const char* kLockExtension = ".lock";
constexpr const char* kFreshExtension = ".new";
constexpr const char* kInfoSection = "recovery";
constexpr const char* kKeyProject = "project";
constexpr const char* kKeySaved = "saved";
constexpr int kIdAttempts = 100;

std::string PathOf(const std::string& folder, const std::string& id, const char* extension) {
  return (fs::path(folder) / (id + extension)).string();
}

// "<process id>-<time>-<counter>": unique among the windows that run, and the lock
// file is made exclusively besides.
std::string NewId() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "-" +
         std::to_string(counter++);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string RecoveryFolder(const std::string& xdg_state_home, const std::string& home) {
  const fs::path state = !xdg_state_home.empty() && fs::path(xdg_state_home).is_absolute()
                             ? fs::path(xdg_state_home)
                             : fs::path(home) / kStateFolder;
  return (state / kSettingsFolderName / kRecoveryFolderName).string();
}

std::string CurrentRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  return RecoveryFolder(state != nullptr ? state : "", CurrentSettingsEnvironment().home);
}

RecoveryCopy::RecoveryCopy(const std::string& folder, const std::string& id, std::unique_ptr<FileLock> lock)
    : m_copy(PathOf(folder, id, kCopyExtension)), m_info(PathOf(folder, id, kInfoExtension)), m_lock(std::move(lock)) {}

RecoveryCopy::~RecoveryCopy() {
  // The lock file goes first, while it is still held: no one else can have taken it.
  if (!Exists()) ::unlink(m_lock->path().c_str());
}

std::unique_ptr<RecoveryCopy> RecoveryCopy::Create(const std::string& folder, std::string* error) {
  if (!MakeSettingsFolder(PathOf(folder, "x", ""), error)) return nullptr;
  int err = 0;
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    const std::string id = NewId();
    std::unique_ptr<FileLock> lock = FileLock::CreateNew(PathOf(folder, id, kLockExtension), &err);
    if (lock) return std::unique_ptr<RecoveryCopy>(new RecoveryCopy(folder, id, std::move(lock)));
    if (err != EEXIST) break;
  }
  if (error) *error = folder + ": " + SystemErrorText(err);
  return nullptr;
}

std::unique_ptr<RecoveryCopy> RecoveryCopy::Claim(const std::string& folder, const std::string& id) {
  std::unique_ptr<FileLock> lock = FileLock::TryLock(PathOf(folder, id, kLockExtension));
  if (!lock) return nullptr;  // its window runs
  return std::unique_ptr<RecoveryCopy>(new RecoveryCopy(folder, id, std::move(lock)));
}

bool RecoveryCopy::Write(const InstructionList& program, const PacketTable& packets, Edition edition,
                         const RecoveryInfo& info, std::string* error) {
  // A fresh file each time, so that what an earlier copy held beyond the counts is not
  // kept: written whole beside the copy, then put in its place.
  const std::string fresh = m_copy + kFreshExtension;
  ::unlink(fresh.c_str());
  // Our own files: a link found under their names is replaced, never written through.
  if (!WriteProject(fresh, program, packets, edition, nullptr, error, nullptr, OutputLinks::Own)) return false;
  if (::rename(fresh.c_str(), m_copy.c_str()) != 0) {
    if (error) *error = m_copy + ": " + SystemErrorText(errno);
    ::unlink(fresh.c_str());
    return false;
  }
  ProfileFile file;
  file.Set(kInfoSection, kKeyProject, info.project);
  file.Set(kInfoSection, kKeySaved, std::to_string(info.saved));
  return file.Save(m_info, error, OutputLinks::Own);
}

void RecoveryCopy::Remove() {
  ::unlink(m_info.c_str());
  ::unlink(m_copy.c_str());
  ::unlink((m_copy + kFreshExtension).c_str());
}

bool RecoveryCopy::Exists() const { return iom::Exists(m_copy) || iom::Exists(m_info); }

std::vector<LeftCopy> FindLeftCopies(const std::string& folder) {
  std::vector<LeftCopy> found;
  std::error_code ec;
  std::vector<std::string> ids;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const fs::path name = entry.path().filename();
    if (name.extension() == kLockExtension || name.extension() == kInfoExtension) ids.push_back(name.stem().string());
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const std::string& id : ids) {
    std::unique_ptr<RecoveryCopy> copy = RecoveryCopy::Claim(folder, id);
    if (!copy) continue;
    // A window that ended before its first copy leaves only its lock file, which goes
    // with `copy`; a copy without what is kept beside it (cut short) is left alone.
    if (!iom::Exists(copy->CopyPath()) || !iom::Exists(copy->InfoPath())) continue;
    std::optional<ProfileFile> file = ProfileFile::Load(copy->InfoPath());
    if (!file) continue;
    LeftCopy left;
    left.info.project = file->GetString(kInfoSection, kKeyProject);
    left.info.saved = std::strtoll(file->GetString(kInfoSection, kKeySaved).c_str(), nullptr, 10);
    left.copy = std::move(copy);
    found.push_back(std::move(left));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const LeftCopy& a, const LeftCopy& b) { return a.info.saved < b.info.saved; });
  return found;
}

bool NewerThanProject(const RecoveryInfo& info) {
  if (info.project.empty()) return true;
  struct stat st;
  if (::stat(info.project.c_str(), &st) != 0) return true;
  return info.saved >= static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace iom
