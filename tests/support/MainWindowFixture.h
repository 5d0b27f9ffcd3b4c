// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window logic on a scripted prompter and scripted dialogs, with programs
// written as strings: each entry is named by its remark, so "ABC" is three entries.
#include <gtest/gtest.h>

#include <string>

#include "app/MainWindow.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"
#include "support/NamedEntry.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  explicit MainWindowFixture(Edition edition = Edition::Full) : main(Options(edition), loop, prompter, dialogs) {
    main.StartUp();
  }

  MainOptions Options(Edition edition) {
    MainOptions o;
    o.edition = edition;
    o.startup_directory = dir.path().string();
    return o;
  }

  std::string Program() const {
    std::string s;
    for (std::size_t i = 0; i < main.Document().Program().Count(); ++i) s += main.Document().Program().At(i).m_remark;
    return s;
  }

  // A new program of the named entries with `selected` selected; what the boxes said on
  // the way is forgotten.
  void SetProgram(const std::string& names, int selected) {
    main.OnCommand(kCmdNew);
    for (char c : names) {
      EditorGives(c);
      main.OnSelectionChanged(static_cast<int>(main.Document().Program().Count()) - 1);
      main.OnCommand(kCmdAdd);
    }
    main.OnSelectionChanged(selected);
    prompter.ClearShown();
  }

  void EditorGives(char name) {
    dialogs.editor = [name](ConditionActionDialog& d) {
      d.m_entry = Named(name);
      return true;
    };
  }
  void EditorCancels() {
    dialogs.editor = [](ConditionActionDialog& d) {
      d.m_entry = Named('Z');
      return false;
    };
  }

  TempDir dir;
  EventLoop loop;
  ScriptedPrompter prompter;
  ScriptedDialogs dialogs;
  MainWindow main;
};

}  // namespace iom::test
