// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window as the program builds it: the logic, the real Qt view and dialogs,
// and scripted message boxes, with a settings folder of its own.
#include <memory>

#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "app/MainWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom::test {

struct MainWindowRig {
  // Builds and shows the window; the start-up directory is the rig's own folder.
  void Open(MainOptions options = {}) {
    options.startup_directory = dir.path().string();
    logic = std::make_unique<MainWindow>(options, invoker, prompter, dialogs);
    view = std::make_unique<gui::MainWindowView>(*logic, options.edition);
    dialogs.SetOwner(view.get());
    logic->SetView(view.get());
    logic->StartUp();
    view->show();
  }

  TempDir dir;
  gui::QtInvoker invoker;
  ScriptedPrompter prompter;
  gui::QtDialogRunner dialogs;
  std::unique_ptr<MainWindow> logic;
  std::unique_ptr<gui::MainWindowView> view;
};

}  // namespace iom::test
