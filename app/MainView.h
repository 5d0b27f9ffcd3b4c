#pragma once
// What the main window logic needs of its view: it pushes every change of the visible
// state (listing, labels, selection, title, progress) and asks it to close. The view
// forwards user events to MainDialog and holds no decisions of its own.
#include <string>

#include "model/Listing.h"

namespace iom {

class MainView {
 public:
  virtual ~MainView() = default;
  virtual void ShowListing(const Listing& listing) = 0;
  virtual void ShowAddressLabel(const std::string& label) = 0;
  virtual void ShowSelection(int row) = 0;  // -1: no row selected
  virtual void ShowTitle(const std::string& title) = 0;
  virtual void ShowProgressRange(int low, int high) = 0;
  virtual void ShowProgressPos(int pos) = 0;
  virtual void CloseWindow() = 0;
  // The status line: the link and what a transfer is doing.
  virtual void ShowStatus(const std::string& /*text*/) {}
  // The check mark of a checkable menu item.
  virtual void ShowCommandChecked(int /*id*/, bool /*checked*/) {}
};

}  // namespace iom
