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

#include "app/ProjectFile.h"
#include "app/SettingsLocation.h"
#include "platform/Format.h"
#include "platform/ProfileFile.h"
#include "platform/Sha256.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom {
namespace {

namespace fs = std::filesystem;

// Keeps each recovery copy as a set of files that share an id, inside a private folder. Create
// makes a new id and Claim takes over an existing one; either way the RecoveryCopy object holds
// the lock for as long as it lives. FindLeftCopies claims the ids it finds, reads the info of each
// and then the program file, which Read holds against that info, and hands the locked copies to
// its caller. Damaged copies sit in a folder of their own, where they are listed and deleted by id
// without a lock.
constexpr const char* kStateFolder = ".local/state";
constexpr const char* kRecoveryFolderName = "recovery";
constexpr const char* kDamagedFolderName = "damaged";
constexpr std::string_view kCopyExtension = ".qvl";
constexpr std::string_view kInfoExtension = ".ini";
constexpr std::string_view kLockExtension = ".lock";
constexpr std::string_view kFreshExtension = ".qvl.new";
constexpr const char* kInfoSection = "recovery";
constexpr const char* kKeyProject = "project";
constexpr const char* kKeySaved = "saved";
constexpr const char* kKeyEntries = "entries";
constexpr const char* kKeyBytes = "bytes";
constexpr const char* kKeySha256 = "sha256";
constexpr const char* kKeyTold = "told";
constexpr int kIdAttempts = 100;
// What is kept beside a copy is a few lines; anything larger is not ours.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

std::string NameOf(const std::string& id, std::string_view extension) { return id + std::string(extension); }

// "<process id>-<time>-<counter>": unique among the windows that run, and the lock
// file is made exclusively besides.
std::string NewId() {
  // Atomic because ids can be made on several threads: each keeper calls Create on its own worker.
  // Two ids made by one process in the same microsecond still differ in this last number.
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "-" +
         std::to_string(counter++);
}

// The id a file of a copy belongs to, when it is one.
std::optional<std::string> IdOf(const std::string& name) {
  for (std::string_view extension : {kFreshExtension, kCopyExtension, kInfoExtension, kLockExtension}) {
    // "7-9-0.qvl.new" gives the id "7-9-0". The folder of damaged copies, which lies among these
    // files, ends in none of the extensions and so is passed over.
    if (name.size() > extension.size() && name.ends_with(extension) && name[0] != '.')
      return name.substr(0, name.size() - extension.size());
  }
  return std::nullopt;
}

std::vector<std::string> IdsIn(const PrivateFolder& folder) {
  std::vector<std::string> ids;
  for (const std::string& name : folder.Names())
    if (std::optional<std::string> id = IdOf(name)) ids.push_back(*id);
  // One copy yields its id once for each of its files. unique drops only neighbours that are
  // equal, so the sort must come first; without both, callers would handle the same copy several
  // times.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string InfoBytes(const RecoveryInfo& info) {
  ProfileFile file;
  file.Set(kInfoSection, kKeyProject, info.project);
  file.SetInt(kInfoSection, kKeySaved, info.saved);
  // Without a check the three keys are left out, and ReadInfoIn takes a missing hash to mean that
  // there is no check. Info read from such a copy can thus be written back without inventing one.
  if (info.check) {
    file.Set(kInfoSection, kKeyEntries, std::to_string(info.check->entries));
    file.Set(kInfoSection, kKeyBytes, std::to_string(info.check->bytes));
    file.Set(kInfoSection, kKeySha256, info.check->sha256);
  }
  if (info.told) file.SetInt(kInfoSection, kKeyTold, 1);
  return file.Serialize();
}

std::uint64_t Number(const ProfileFile& file, const char* key) {
  // Text that does not begin with a number gives 0 and no error; a spoilt count comes to light
  // only when Read compares it.
  return std::strtoull(file.GetString(kInfoSection, key).c_str(), nullptr, 10);
}

bool ReadInfoIn(const PrivateFolder& folder, const std::string& id, RecoveryInfo& info, std::string* problem) {
  std::string bytes, error;
  // info is changed only after the file has been read. On failure the caller keeps what it passed
  // in, and a fresh RecoveryInfo still has the time 0, which stands for not known.
  switch (folder.ReadFile(NameOf(id, kInfoExtension), kMaxInfoBytes, bytes, &error)) {
    case ReadOutcome::Read: break;
    case ReadOutcome::Missing:
      if (problem) *problem = Tr("副本的记录文件不存在");
      return false;
    case ReadOutcome::Failed:
      if (problem) *problem = error;
      return false;
  }
  const ProfileFile file = ProfileFile::Parse(bytes);
  info.project = file.GetString(kInfoSection, kKeyProject);
  info.saved = std::strtoll(file.GetString(kInfoSection, kKeySaved).c_str(), nullptr, 10);
  info.told = file.GetString(kInfoSection, kKeyTold) == "1";
  info.check.reset();
  if (file.Get(kInfoSection, kKeySha256)) {
    info.check = RecoveryCheck{Number(file, kKeyEntries), Number(file, kKeyBytes), file.GetString(kInfoSection, kKeySha256)};
  }
  return true;
}

std::shared_ptr<const PrivateFolder> OpenExisting(const std::string& path) {
  struct stat st;
  // PrivateFolder::Open makes a missing folder when Create calls it, and a mere search should not
  // leave one behind. lstat does not follow links, so a dangling link counts as present and goes
  // on to Open.
  if (::lstat(path.c_str(), &st) != 0) return nullptr;  // nothing kept yet
  return PrivateFolder::Open(path, nullptr);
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
  // getenv gives null for an unset variable, and a std::string must not be built from null. The
  // empty text selects the home folder instead.
  return RecoveryFolder(state != nullptr ? state : "", CurrentSettingsEnvironment().home);
}

std::string DamagedCopiesFolder(const std::string& folder) { return (fs::path(folder) / kDamagedFolderName).string(); }

RecoveryCopy::RecoveryCopy(std::shared_ptr<const PrivateFolder> folder, std::string id, std::unique_ptr<FileLock> lock)
    : m_folder(std::move(folder)), m_id(std::move(id)), m_lock(std::move(lock)) {}

// Remove and Quarantine leave the lock file alone; it goes here once no other file of the copy is
// left. m_lock itself is released after this body, when the members are destroyed.
RecoveryCopy::~RecoveryCopy() {
  // The lock file goes first, while it is still held: no one else can have taken it.
  if (!Exists()) m_folder->Remove(NameOf(m_id, kLockExtension));
}

std::string RecoveryCopy::CopyPath() const { return m_folder->PathOf(NameOf(m_id, kCopyExtension)); }
std::string RecoveryCopy::InfoPath() const { return m_folder->PathOf(NameOf(m_id, kInfoExtension)); }

std::unique_ptr<RecoveryCopy> RecoveryCopy::Create(const std::string& folder, std::string* error) {
  std::shared_ptr<const PrivateFolder> opened = PrivateFolder::Open(folder, error);
  if (!opened) return nullptr;
  int err = 0;
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::string id = NewId();
    std::unique_ptr<FileLock> lock = opened->Lock(NameOf(id, kLockExtension), /*create_new=*/true, &err);
    // The constructor is private, so make_unique cannot be used here.
    if (lock) return std::unique_ptr<RecoveryCopy>(new RecoveryCopy(opened, std::move(id), std::move(lock)));
    // Only a name already taken is worth another id; other errors would most likely come back. If
    // every attempt meets a taken name, err is still EEXIST and goes into the error text.
    if (err != EEXIST) break;
  }
  if (error) *error = folder + ": " + SystemErrorText(err);
  return nullptr;
}

std::unique_ptr<RecoveryCopy> RecoveryCopy::Claim(const std::shared_ptr<const PrivateFolder>& folder,
                                                  const std::string& id) {
  const std::string name = NameOf(id, kLockExtension);
  int err = 0;
  std::unique_ptr<FileLock> lock = folder->Lock(name, /*create_new=*/false, &err);
  if (!lock && err == ELOOP) {
    // A link where only our lock file belongs: the link goes, never what it points to.
    folder->Remove(name);
    lock = folder->Lock(name, /*create_new=*/false, &err);
  }
  // Also reached when the second attempt fails: the link is removed once, not in a loop.
  if (!lock) return nullptr;  // its window runs
  return std::unique_ptr<RecoveryCopy>(new RecoveryCopy(folder, id, std::move(lock)));
}

bool RecoveryCopy::WriteOwnFile(const std::string& name, std::string_view bytes, std::string* error) const {
  return m_folder->WriteFile(name, bytes, error);
}

bool RecoveryCopy::Write(const InstructionList& program, const PacketTable& packets, Edition edition,
                         const RecoveryInfo& info, std::string* error) {
  const std::string bytes = ProjectBytes(program, packets, edition);
  const std::string fresh = NameOf(m_id, kFreshExtension);
  // The previous ".qvl" is untouched until the rename. If the writer stops after this step, the
  // old info still matches the old copy; if it stops after WriteInfo, the new info matches the
  // ".qvl.new" file.
  if (!WriteOwnFile(fresh, bytes, error)) return false;
  RecoveryInfo kept = info;
  // Size and hash come from the bytes in memory, not from the file read back, so a file that does
  // not hold what was meant to be written fails the comparison in Read.
  kept.check = RecoveryCheck{program.Count(), bytes.size(), Sha256Hex(bytes)};
  // The notice given for an earlier copy does not cover this one, which holds other work.
  kept.told = false;
  if (!WriteInfo(kept, error)) return false;
  // Rename returns an error number, 0 for success. After a failure the info already describes the
  // fresh file, and Read looks there too.
  if (int err = m_folder->Rename(fresh, NameOf(m_id, kCopyExtension))) {
    if (error)
      *error = err == EEXIST ? Format(Tr("%s: 不是普通文件，不会被替换"), CopyPath().c_str())
                             : CopyPath() + ": " + SystemErrorText(err);
    return false;
  }
  return true;
}

bool RecoveryCopy::WriteInfo(const RecoveryInfo& info, std::string* error) {
  return WriteOwnFile(NameOf(m_id, kInfoExtension), InfoBytes(info), error);
}

bool RecoveryCopy::ReadInfo(RecoveryInfo& info, std::string* problem) const {
  return ReadInfoIn(*m_folder, m_id, info, problem);
}

bool RecoveryCopy::Read(const RecoveryInfo& info, RecoveryContents& contents, std::string* problem) {
  auto fail = [problem](std::string text) {
    if (problem) *problem = std::move(text);
    return false;
  };
  std::string bytes, error;
  const std::string copy = NameOf(m_id, kCopyExtension);
  const std::string fresh = NameOf(m_id, kFreshExtension);
  bool found = false;
  if (!info.check) {
    // A copy of an earlier version: no size or hash to hold it to.
    if (m_folder->ReadFile(copy, kMaxProfileFileBytes, bytes, &error) != ReadOutcome::Read)
      return fail(error.empty() ? Tr("副本文件不存在") : error);
    found = true;
  } else {
    // The copy, or the one its writer was cut short before renaming.
    std::optional<std::uint64_t> seen;  // the size of the first of them that could be read
    for (const std::string& name : {copy, fresh}) {
      if (m_folder->ReadFile(name, kMaxProfileFileBytes, bytes, &error) != ReadOutcome::Read) continue;
      // Used only to choose the message. If 1000 bytes are recorded and the first readable file
      // has 600, the copy is reported as incomplete; if it has 1000 but neither file matches the
      // hash, the checksum is named.
      if (!seen) seen = bytes.size();
      // The size is compared first, so a file of the wrong length is never hashed. The break then
      // keeps the matching bytes for the parsing below.
      if (bytes.size() == info.check->bytes && Sha256Hex(bytes) == info.check->sha256) {
        // Finishes the step the writer did not reach. The result can be ignored: the bytes are in
        // memory already, and a later Read looks under both names.
        if (name == fresh) m_folder->Rename(fresh, copy);
        found = true;
        break;
      }
    }
    if (!found && !seen) return fail(error.empty() ? Tr("副本文件不存在") : error);
    if (!found && *seen != info.check->bytes) {
      return fail(Format(Tr("副本不完整：%llu 字节，应为 %llu 字节"), static_cast<unsigned long long>(*seen),
                         static_cast<unsigned long long>(info.check->bytes)));
    }
    if (!found) return fail(Tr("副本内容与记录的校验值不符"));
  }
  // Parsing writes straight into contents, so contents may be partly or wholly filled even when
  // Read returns false. Callers must go by the result or the problem text.
  const ProjectReadResult read = ReadProjectBytes(bytes, CopyPath(), contents.program, *contents.packets);
  if (!read.ok) return fail(read.error);
  if (read.missing_sections > 0)
    return fail(Format(Tr("副本不完整：缺少 %zu 个条目或数据包"), read.missing_sections));
  if (info.check && read.entries_read != info.check->entries) {
    return fail(Format(Tr("副本有 %zu 条程序，应为 %llu 条"), read.entries_read,
                       static_cast<unsigned long long>(info.check->entries)));
  }
  return true;
}

bool RecoveryCopy::Quarantine(std::string* error) {
  std::unique_ptr<PrivateFolder> damaged = PrivateFolder::Open(DamagedCopiesFolder(m_folder->Path()), error);
  if (!damaged) return false;
  // The info moves last. If an earlier move fails, the project and time are still in the recovery
  // folder, and the next start finds the copy there again.
  for (std::string_view extension : {kCopyExtension, kFreshExtension, kInfoExtension}) {
    const std::string name = NameOf(m_id, extension);
    if (!m_folder->Exists(name)) continue;
    if (int err = m_folder->MoveInto(*damaged, name)) {
      if (error) *error = m_folder->PathOf(name) + ": " + SystemErrorText(err);
      return false;
    }
  }
  return true;
}

void RecoveryCopy::Remove() {
  // The info goes first. If the deletion is cut short, the program file left behind has no info,
  // so the copy is reported as damaged and not offered as unsaved work. The id and its lock
  // remain, so the keeper can write this copy again after a Discard.
  m_folder->Remove(NameOf(m_id, kInfoExtension));
  m_folder->Remove(NameOf(m_id, kCopyExtension));
  m_folder->Remove(NameOf(m_id, kFreshExtension));
}

bool RecoveryCopy::Exists() const {
  // The lock file does not count. If it did, the destructor would never delete it, and
  // FindLeftCopies would report copies that hold no work.
  return m_folder->Exists(NameOf(m_id, kCopyExtension)) || m_folder->Exists(NameOf(m_id, kInfoExtension)) ||
         m_folder->Exists(NameOf(m_id, kFreshExtension));
}

std::vector<LeftCopy> FindLeftCopies(const std::string& folder) {
  std::vector<LeftCopy> found;
  const std::shared_ptr<const PrivateFolder> opened = OpenExisting(folder);
  if (!opened) return found;
  for (const std::string& id : IdsIn(*opened)) {
    std::unique_ptr<RecoveryCopy> copy = RecoveryCopy::Claim(opened, id);
    // A window that ended before its first copy leaves only its lock file, which goes
    // with `copy`.
    if (!copy || !copy->Exists()) continue;
    LeftCopy left;
    // Read needs the info to check against, so it is skipped when ReadInfo fails. Either failure
    // leaves its reason in left.problem, and the copy is still returned, so the caller can show it
    // or move it aside.
    if (copy->ReadInfo(left.info, &left.problem)) copy->Read(left.info, left.contents, &left.problem);
    left.copy = std::move(copy);
    found.push_back(std::move(left));
  }
  // Copies of the same second keep the id order from IdsIn. A copy whose info could not be read
  // has the time 0 and sorts before those with a known time.
  std::stable_sort(found.begin(), found.end(),
                   [](const LeftCopy& a, const LeftCopy& b) { return a.info.saved < b.info.saved; });
  return found;
}

std::vector<DamagedCopy> FindDamagedCopies(const std::string& folder) {
  std::vector<DamagedCopy> found;
  const std::shared_ptr<const PrivateFolder> damaged = OpenExisting(DamagedCopiesFolder(folder));
  if (!damaged) return found;
  for (const std::string& id : IdsIn(*damaged)) {
    DamagedCopy copy;
    copy.id = id;
    // The result is ignored on purpose: a damaged copy without readable info must still be listed,
    // or the user could not delete it.
    ReadInfoIn(*damaged, id, copy.info, nullptr);
    found.push_back(std::move(copy));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const DamagedCopy& a, const DamagedCopy& b) { return a.info.saved < b.info.saved; });
  return found;
}

void RemoveDamagedCopy(const std::string& folder, const std::string& id) {
  const std::shared_ptr<const PrivateFolder> damaged = OpenExisting(DamagedCopiesFolder(folder));
  if (!damaged) return;
  // Quarantine moves no lock file here, but IdsIn would list an id for one, so it is deleted as
  // well.
  for (std::string_view extension : {kCopyExtension, kFreshExtension, kInfoExtension, kLockExtension})
    damaged->Remove(NameOf(id, extension));
}

bool NewerThanProject(const RecoveryInfo& info) {
  if (info.project.empty()) return true;
  struct stat st;
  // Any failure of stat counts, not only a missing file: when the project's time cannot be
  // learned, the copy is treated as unsaved work.
  if (::stat(info.project.c_str(), &st) != 0) return true;
  // st_mtime holds whole seconds: a project saved at 100.9 counts as 100, so a copy of 100 is
  // newer and one of 99 is not.
  return info.saved >= static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace iom
