// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf and iomconf-serial: the configurator's window. Each program is built from
// this file with its own edition.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Appearance.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtDocumentOutput.h"
#include "QtInvoker.h"
#include "QtPrompter.h"
#include "StartArguments.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "app/LinkPreferences.h"
#include "app/SettingsLocation.h"
#include "platform/Format.h"
#include "platform/OutputStream.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"
#include "DocumentPainter.h"

namespace {

#if IOM_EDITION_FULL
constexpr iom::Edition kEdition = iom::Edition::Full;
constexpr const char* kDesktopFileName = "org.example.iomconf";
#else
constexpr iom::Edition kEdition = iom::Edition::SerialOnly;
constexpr const char* kDesktopFileName = "org.example.iomconf.serial";
#endif

constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 1;
constexpr int kExitFailure = 1;  // the help or version text could not be written

// True when the toolkit has somewhere to show windows: a display, or a platform
// chosen by the environment or on the command line (-platform offscreen …).
bool HaveDisplay(int argc, char** argv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-platform" || arg == "--platform") return true;
  }
  return false;
}

// True when the toolkit would look for its Wayland platform and find none: only
// WAYLAND_DISPLAY is set, no platform is chosen, and the platform plugins folder holds
// no Wayland plugin. The toolkit would abort there instead of saying what is missing.
bool WaylandPlatformMissing(int argc, char** argv) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("WAYLAND_DISPLAY") || set("DISPLAY") || set("QT_QPA_PLATFORM") || set("QT_PLUGIN_PATH") ||
      set("QT_QPA_PLATFORM_PLUGIN_PATH"))
    return false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-platform" || arg == "--platform") return false;
  }
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = iom::gui::StartUsage(kEdition);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const iom::gui::StartRequest request = iom::gui::FindStartRequest(args);
  if (request != iom::gui::StartRequest::Run) {
    const std::string text = request == iom::gui::StartRequest::Help
                                 ? usage
                                 : iom::VersionLine(iom::AppTitle(kEdition), iom::EditionName(kEdition)) + "\n" +
                                       iom::LicenceNotice();
    if (const int err = iom::PrintAndCloseStandardOutput(text)) {
      std::fprintf(stderr, "%s: %s\n", iom::AppTitle(kEdition),
                   iom::Format(iom::Tr("无法写入标准输出：%s"), iom::SystemErrorText(err).c_str()).c_str());
      return kExitFailure;
    }
    return 0;
  }
  // Our arguments are checked before the toolkit starts, so that a wrong one is named
  // (exit 2) whether or not a window could be shown.
  iom::MainOptions options;
  options.edition = kEdition;
  const iom::SettingsEnvironment environment = iom::CurrentSettingsEnvironment();
  options.startup_directory = environment.current_directory;
  const iom::gui::StartArguments parsed = iom::gui::ParseStartArguments(
      iom::gui::WithoutToolkitOptions(args), options, environment.current_directory);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", iom::AppTitle(kEdition), parsed.error.c_str(), usage.c_str());
    return kExitUsage;
  }
  if (!HaveDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot be shown.\n"
                 "Run it on a desktop session, over ssh -X, or under a virtual X server: xvfb-run -a %s\n",
                 iom::AppTitle(kEdition), argv[0]);
    return kExitNoDisplay;
  }
  if (WaylandPlatformMissing(argc, argv)) {
    std::fprintf(stderr,
                 "%s: only a Wayland display is set (WAYLAND_DISPLAY), and the toolkit's Wayland platform is not\n"
                 "installed: install the package qt6-wayland, or set DISPLAY for an X server.\n",
                 iom::AppTitle(kEdition));
    return kExitNoDisplay;
  }
  QApplication app(argc, argv);  // takes the toolkit's own options (-platform …) out of argv
  QApplication::setApplicationName(QString::fromUtf8(iom::AppTitle(kEdition)));
  // Ties the windows to the installed menu entry: its icon and name on Wayland (the
  // window's app id); under X11 the entry's StartupWMClass names the window's class,
  // which is the application name set above.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  iom::gui::RegisterPdfWriter();  // 导出 as PDF

  // Fixed once for the whole run: later changes of the current directory (the file
  // dialogs) do not move it. A file that cannot be used is told in the window.
  const iom::SettingsLocation settings = iom::LocateSettings(parsed.settings, environment);
  options.settings_path = settings.path;
  options.settings_error = settings.error;
  options.settings_notice = settings.notice;
  options.recovery_folder = iom::CurrentRecoveryFolder();
  if (!settings.error.empty()) std::fprintf(stderr, "%s: %s\n", iom::AppTitle(kEdition), settings.error.c_str());
  // The language kept in the settings ([iomconf] language=), unless --lang chose one:
  // before the first window, which takes its texts once.
  if (settings.error.empty()) {
    const std::string kept =
        iom::ReadLinkPreferences(settings.path.empty() ? iom::SettingsPath(environment.current_directory) : settings.path)
            .language;
    iom::Language language;
    if (iom::LanguageNamed(kept, &language)) iom::ChooseLanguage(language, iom::LanguageSource::Settings);
  }

  iom::gui::SetUpAppearance(app);
  iom::gui::QtInvoker invoker;
  iom::gui::QtPrompter prompter;
  iom::gui::QtDialogRunner dialogs;
  iom::gui::QtDocumentOutput output;
  iom::MainWindow logic(options, invoker, prompter, dialogs);
  iom::gui::MainWindowView window(logic, kEdition);
  prompter.SetOwner(&window);
  dialogs.SetOwner(&window);
  output.SetOwner(&window);
  logic.SetDocumentOutput(&output);
  logic.SetView(&window);

  // Start-up's message boxes come before the window is first shown.
  logic.StartUp();
  window.show();
  const int result = QApplication::exec();
  // Closing the window has stopped and joined every worker already; this is for the
  // other ways the loop can end.
  logic.Shutdown();
  return result;
}
