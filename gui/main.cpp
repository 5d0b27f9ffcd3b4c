// iomconf and iomconf-serial: the configurator's window. Each program is built from
// this file with its own edition.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Appearance.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "QtPrompter.h"
#include "StartArguments.h"
#include "app/MainDialog.h"

namespace {

#if IOM_EDITION_FULL
constexpr iom::Edition kEdition = iom::Edition::Full;
#else
constexpr iom::Edition kEdition = iom::Edition::SerialOnly;
#endif

constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 1;

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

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
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage.c_str(), stdout);
      return 0;
    }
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

  iom::MainOptions options;
  options.edition = kEdition;
  options.startup_directory = CurrentDirectory();  // the settings file lives here
  const std::vector<std::string> args(argv + 1, argv + argc);
  const iom::gui::StartArguments parsed = iom::gui::ParseStartArguments(args, options);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", iom::AppTitle(kEdition), parsed.error.c_str(), usage.c_str());
    return kExitUsage;
  }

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
