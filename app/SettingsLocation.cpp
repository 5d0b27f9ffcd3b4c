// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/AppSettings.h"
#include "platform/FileIo.h"
#include "platform/ProfileFile.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace fs = std::filesystem;

namespace iom {
namespace {

// Decides which path holds the settings and makes its folder when a save needs it. LocateSettings
// works from the SettingsEnvironment it is handed plus the state of the disk, and reports a
// refusal as text in its result. CheckNamedSettings is the one test behind both the named file and
// the one in the current directory; an empty string means accepted. Locating creates nothing:
// MakeSettingsFolder is a separate step that has to come before the save.
constexpr const char* kDefaultConfigFolder = ".config";
// The umask can only clear bits of this mode, so group and others get no access to a new folder.
constexpr mode_t kConfigFolderMode = 0700;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFromPasswordDatabase() {
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
  // both are tested. The entry's strings point into `buffer`, hence the copy made on return.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

std::string Join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

// A settings file is INI text: no NUL bytes, and something a lookup can reach.
bool LooksLikeSettings(const std::string& bytes) {
  if (bytes.find('\0') != std::string::npos) return false;
  // Must come before the section count: a blank file has no section and would be refused there.
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  return ProfileFile::Parse(bytes).SectionCount() > 0;
}

}  // namespace

SettingsEnvironment CurrentSettingsEnvironment() {
  SettingsEnvironment env;
  std::error_code error;
  const fs::path here = fs::current_path(error);
  // The error_code form does not throw when the current directory has been removed; "." then
  // stands for it.
  env.current_directory = error ? std::string(".") : here.string();
  env.xdg_config_home = Env("XDG_CONFIG_HOME");
  env.home = Env("HOME");
  if (env.home.empty()) env.home = HomeFromPasswordDatabase();
  return env;
}

SettingsLocation LocateSettings(const std::optional<std::string>& named, const SettingsEnvironment& env) {
  SettingsLocation location;
  if (named) {
    location.source = SettingsSource::Named;
    if (named->empty()) {
      location.error = Tr("--settings 需要一个文件名。");
      return location;
    }
    // An absolute name replaces the current directory in this join. From /p/q, "../a.ini" becomes
    // /p/a.ini; the text alone is worked on, links are not resolved.
    const std::string path = (fs::path(env.current_directory) / *named).lexically_normal().string();
    location.error = CheckNamedSettings(path);
    if (location.error.empty()) location.path = path;
    return location;
  }
  const std::string here = SettingsPath(env.current_directory);
  // Anything by that name in the current directory is meant as the settings file:
  // used when it passes the same check as a named file, else passed over, and said.
  std::string passed_over;
  struct stat st {};
  // lstat also sees a link whose target is missing; stat would report it as absent and the file
  // would be passed over without a word.
  if (::lstat(here.c_str(), &st) == 0) {
    // The dangling link is told apart here because CheckNamedSettings follows links and would
    // accept it as a file yet to be made. Other stat failures, such as a loop of links, go to that
    // check, which reports the system's reason.
    passed_over = S_ISLNK(st.st_mode) && ::stat(here.c_str(), &st) != 0 && errno == ENOENT
                      ? Tr("设置文件 ") + here + Tr(" 是一个失效的链接（它指向的文件不存在）。")
                      : CheckNamedSettings(here);
    if (passed_over.empty()) {
      location.source = SettingsSource::CurrentDirectory;
      location.path = here;
      return location;
    }
  }
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
  std::string config_home = env.xdg_config_home;
  // The empty test comes first, as front() needs at least one character.
  if (config_home.empty() || config_home.front() != '/') {
    // Without any home, the current directory is the only place left.
    if (env.home.empty()) {
      location.source = SettingsSource::CurrentDirectory;
      location.path = here;
      // With no other file to turn to, the reason is an error and not a notice; it is empty when
      // the file simply does not exist.
      location.error = passed_over;
      return location;
    }
    config_home = Join(env.home, kDefaultConfigFolder);
  }
  location.source = SettingsSource::ConfigHome;
  location.path = Join(Join(config_home, kSettingsFolderName), kSettingsFileName);
  if (!passed_over.empty()) location.notice = passed_over + Tr("本次改用 ") + location.path + Tr("。");
  return location;
}

std::string CheckNamedSettings(const std::string& path) {
  const std::string named = Tr("设置文件 ") + path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return named + Tr(" 是一个文件夹，不是设置文件。");
    // Tested before the read, since opening a FIFO with no writer can block.
    if (!S_ISREG(st.st_mode)) return named + Tr(" 不是普通文件。");
    std::string bytes;
    std::string error;
    if (ReadWholeFile(path, kMaxProfileFileBytes, bytes, &error) != ReadOutcome::Read) {
      // The reader's reason names the file: once is enough.
      const std::string prefix = path + ": ";
      if (error.compare(0, prefix.size(), prefix) == 0) error.erase(0, prefix.size());
      return named + Tr(" 无法读取：") + error;
    }
    if (!LooksLikeSettings(bytes)) return named + Tr(" 不是设置文件（INI 格式，含 [节]）。");
    return "";
  }
  // Still the errno of stat: `named` is built before that call so that nothing comes between.
  if (errno != ENOENT) return named + Tr(" 无法使用：") + SystemErrorText(errno);
  const fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  // A bare name such as "a.ini" has an empty parent path, which stands for the current directory.
  if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, error))
    return named + Tr(" 所在的文件夹 ") + folder.string() + Tr(" 不存在。");
  return "";
}

bool MakeSettingsFolder(const std::string& settings_path, std::string* error) {
  const fs::path folder = fs::path(settings_path).parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // Made level by level so that each new folder gets the private mode.
  fs::path made;
  // For /home/u/.config the parts are "/", "home", "u" and ".config", so `made` grows from the
  // root down.
  for (const fs::path& part : folder) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    // EEXIST is let through because another process may have made the folder since the test above.
    // A plain file of that name gives the same code; the check after the loop catches it.
    if (::mkdir(made.c_str(), kConfigFolderMode) != 0 && errno != EEXIST) {
      if (error != nullptr) *error = made.string() + ": " + SystemErrorText(errno);
      return false;
    }
  }
  if (!fs::is_directory(folder, ec)) {
    if (error != nullptr) *error = folder.string() + ": " + SystemErrorText(ENOTDIR);
    return false;
  }
  return true;
}

std::string SettingsFileLine(const std::string& path, const std::string& error) {
  if (!error.empty()) return Tr("设置文件：不保存（") + error + Tr("）");
  return Tr("设置文件：") + path;
}

}  // namespace iom
