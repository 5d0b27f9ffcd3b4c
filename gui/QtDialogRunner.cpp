// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtDialogRunner.h"

#include <QApplication>

#include "AboutDialogView.h"
#include "Appearance.h"
#include "AddressDialogView.h"
#include "LinkSettingsDialogView.h"
#include "CompareDialogView.h"
#include "ExportDialogView.h"
#include "HelpDialogView.h"
#include "RecoveryCopiesDialogView.h"
#include "TrafficMonitorView.h"

// The views of the editor, the packet list and the relay generator.
#if __has_include("ConditionActionDialogView.h")
#include "ConditionActionDialogView.h"
// Set only if the header was found. RunEditor tests it, so the program also builds without this
// view; the next two macros do the same for RunPacketList and RunRelay.
#define IOM_HAVE_EDITOR_VIEW 1
#endif
#if __has_include("PacketListDialogView.h")
#include "PacketListDialogView.h"
#define IOM_HAVE_PACKET_LIST_VIEW 1
#endif
#if __has_include("RelayCommandDialogView.h")
#include "RelayCommandDialogView.h"
#define IOM_HAVE_RELAY_VIEW 1
#endif

namespace iom::gui {

// A dialog opened from another one gets that one as its parent, so it stays above it. The owner
// pointer turns null by itself if the window is destroyed.
QWidget* QtDialogRunner::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return m_owner.data();
}

// The view lives on the stack and exec blocks until it closes; what the user entered stays in the
// logic object, which the caller keeps. Without the view the answer is false, the same as a
// cancelled dialog.
bool QtDialogRunner::RunEditor([[maybe_unused]] ConditionActionDialog& dialog) {
#ifdef IOM_HAVE_EDITOR_VIEW
  ConditionActionDialogView view(dialog, Parent());
  return view.exec() == QDialog::Accepted;
#else
  return false;
#endif
}

bool QtDialogRunner::RunLinkSettings(LinkSettingsDialog& dialog) {
  LinkSettingsDialogView view(dialog, Parent());
  return view.exec() == QDialog::Accepted;
}

bool QtDialogRunner::RunAddress(AddressDialog& dialog) {
  AddressDialogView view(dialog, Parent());
  return view.exec() == QDialog::Accepted;
}

// The result of exec is dropped: accept and reject both run the same exit in the logic.
void QtDialogRunner::RunPacketList([[maybe_unused]] PacketListDialog& dialog) {
#ifdef IOM_HAVE_PACKET_LIST_VIEW
  PacketListDialogView view(dialog, Parent());
  view.exec();
#endif
}

bool QtDialogRunner::RunRelay([[maybe_unused]] RelayCommandDialog& dialog) {
#ifdef IOM_HAVE_RELAY_VIEW
  RelayCommandDialogView view(dialog, Parent());
  return view.exec() == QDialog::Accepted;
#else
  return false;
#endif
}

void QtDialogRunner::RunHelp(HelpDialog& dialog) {
  HelpDialogView view(dialog, Parent());
  view.exec();
}

void QtDialogRunner::RunAbout(const AboutContent& about) {
  AboutDialogView view(about, Parent());
  view.exec();
}

void QtDialogRunner::RunCompare(CompareDialog& dialog) {
  CompareDialogView view(dialog, Parent());
  view.exec();
}

bool QtDialogRunner::RunExport(ExportDialog& dialog) {
  ExportDialogView view(dialog, Parent());
  return view.exec() == QDialog::Accepted;
}

void QtDialogRunner::RunRecoveryCopies(RecoveryCopiesDialog& dialog) {
  RecoveryCopiesDialogView view(dialog, Parent());
  view.exec();
}

// Unlike the others this window is not modal: the call returns at once and the window stays. While
// it is open, a further call only brings it to the front.
void QtDialogRunner::ShowTrafficMonitor(TrafficMonitor& monitor) {
  // Closing the window deletes it, which resets this QPointer to null, so the next call builds a
  // new one.
  if (m_monitor == nullptr) {
    // The parent is the owner rather than Parent(): a modal dialog as parent would take the
    // monitor with it when destroyed.
    auto* view = new TrafficMonitorView(monitor, m_owner.data());
    view->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own is placed by nobody else: over the main window, on its screen.
    PlaceOverOwner(*view, m_owner.data());
    m_monitor = view;
  }
  m_monitor->show();
  m_monitor->raise();
  m_monitor->activateWindow();
}

}  // namespace iom::gui
