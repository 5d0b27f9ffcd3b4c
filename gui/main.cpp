// iomconf and iomconf-serial: the configurator's window. Each program is built from
// this file with its own edition.
#include <QApplication>
#include <cstdio>
#include <filesystem>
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

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes the toolkit's own options (-platform …) out of argv
  QApplication::setApplicationName(QString::fromUtf8(iom::AppTitle(kEdition)));

  iom::MainOptions options;
  options.edition = kEdition;
  options.startup_directory = CurrentDirectory();  // the settings file lives here
  const std::vector<std::string> args(argv + 1, argv + argc);
  const iom::gui::StartArguments parsed = iom::gui::ParseStartArguments(args, options);
  const std::string usage = iom::gui::StartUsage(iom::AppTitle(kEdition));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", iom::AppTitle(kEdition), parsed.error.c_str(), usage.c_str());
    return kExitUsage;
  }
  if (parsed.help) {
    std::fputs(usage.c_str(), stdout);
    return 0;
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
