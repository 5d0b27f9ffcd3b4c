// iomconf and iomconf-serial: the configurator's window. Each program is built from
// this file with its own edition.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Appearance.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "QtPrompter.h"
#include "StartArguments.h"
#include "app/MainDialog.h"
#include "app/SettingsLocation.h"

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

// True when the toolkit has somewhere to show windows: a display, or a platform
// chosen by the environment or on the command line (-platform offscreen …).
bool HaveDisplay(int argc, char** argv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-platform") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = iom::gui::StartUsage(kEdition);
  switch (iom::gui::FindStartRequest(std::vector<std::string>(argv + 1, argv + argc))) {
    case iom::gui::StartRequest::Help: std::fputs(usage.c_str(), stdout); return 0;
    case iom::gui::StartRequest::Version:
      std::puts(iom::VersionLine(iom::AppTitle(kEdition), iom::EditionName(kEdition)).c_str());
      return 0;
    case iom::gui::StartRequest::Run: break;
  }
  if (!HaveDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot be shown.\n"
                 "Run it on a desktop session, over ssh -X, or under a virtual X server: xvfb-run -a %s\n",
                 iom::AppTitle(kEdition), argv[0]);
    return kExitNoDisplay;
  }
  QApplication app(argc, argv);  // takes the toolkit's own options (-platform …) out of argv
  QApplication::setApplicationName(QString::fromUtf8(iom::AppTitle(kEdition)));
  // Ties the windows to the installed menu entry (its icon and name on Wayland).
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

  iom::MainOptions options;
  options.edition = kEdition;
  const iom::SettingsEnvironment environment = iom::CurrentSettingsEnvironment();
  options.startup_directory = environment.current_directory;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const iom::gui::StartArguments parsed =
      iom::gui::ParseStartArguments(args, options, environment.current_directory);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", iom::AppTitle(kEdition), parsed.error.c_str(), usage.c_str());
    return kExitUsage;
  }
  // Fixed once for the whole run: later changes of the current directory (the file
  // dialogs) do not move it. A file that cannot be used is told in the window.
  const iom::SettingsLocation settings = iom::LocateSettings(parsed.settings, environment);
  options.settings_path = settings.path;
  options.settings_error = settings.error;
  options.settings_notice = settings.notice;
  if (!settings.error.empty()) std::fprintf(stderr, "%s: %s\n", iom::AppTitle(kEdition), settings.error.c_str());

  iom::gui::SetUpAppearance(app);
  iom::gui::QtInvoker invoker;
  iom::gui::QtPrompter prompter;
  iom::gui::QtDialogRunner dialogs;
  iom::MainDialog logic(options, invoker, prompter, dialogs);
  iom::gui::MainWindowView window(logic, kEdition);
  prompter.SetOwner(&window);
  dialogs.SetOwner(&window);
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
