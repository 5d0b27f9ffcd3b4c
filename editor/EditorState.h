// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the condition/action editor shows, as a plain struct: the view renders it
// after every event and holds no state of its own.
#include <string>
#include <vector>

#include "platform/Translate.h"

namespace iom {

// Dialog caption and the fixed texts that change at run time.
inline constexpr const char* kEditorCaption = N_("输入选择");
inline constexpr const char* kSideConditionText = N_("输入条件");
inline constexpr const char* kSideActionText = N_("输出结果");
inline constexpr const char* kHeadConditionCaption = N_("附加条件");
inline constexpr const char* kHeadActionCaption = N_("条件不满足时输出");
inline constexpr const char* kOrPreviousCaption = N_("与上条件逻辑");
inline constexpr const char* kOrPreviousAndCaption = N_("逻辑与");
inline constexpr const char* kOrPreviousOrCaption = N_("逻辑或");

// Control ids of the dialog, for views that name their widgets after them.
enum EditorControlId {
  kIdSideConditionRadio = 1026,  // full edition
  kIdSideActionRadio = 1027,     // full edition
  kIdSideCheckBox = 1024,        // serial-only edition
  kIdHeadCheck = 1008,
  kIdOrPreviousCheck = 1009,
  kIdKind = 1023,
  kIdParam1 = 1007,
  kIdParam2 = 1017,
  kIdParam3 = 1011,
  kIdParam4 = 1012,
  kIdRemark = 1013,
};

// A drop-down combo box: its list, the selected entry and the text of its edit field.
struct ComboState {
  std::vector<std::string> items;
  int selected = -1;  // -1: no entry selected
  std::string text;

  // Empties the list and the edit field, as a combo box does when its content is reset.
  void Reset() {
    items.clear();
    selected = -1;
    text.clear();
  }
  // Selects an entry, which shows its name in the edit field; an index outside the
  // list leaves nothing selected.
  void Select(int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) {
      selected = -1;
      return;
    }
    selected = index;
    text = items[static_cast<std::size_t>(index)];
  }
  bool HasEntry(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
};

struct CheckBoxState {
  std::string caption;
  bool checked = false;
  bool visible = true;
};

enum class EditorResult { Open, Ok, Cancel };

struct EditorState {
  // The full edition chooses the side with the radio pair 1026 "输入条件" / 1027
  // "输出结果"; the serial-only edition with the one check box 1024, whose caption
  // follows the side.
  bool side_is_check_box = false;
  int side = 0;                  // 0 condition, 1 action (radio index, or 1024 ticked)
  std::string side_check_caption;  // caption of 1024; empty in the full edition
  CheckBoxState head;            // 1008
  CheckBoxState or_previous;     // 1009
  ComboState kind;               // 1023, editable: its text is typed or chosen
  ComboState param1;             // 1007, chosen from the list only
  ComboState param2;             // 1017, chosen from the list only
  ComboState param3;             // 1011, typed; a list of states for condition kind 18
  ComboState param4;             // 1012, typed
  ComboState remark;             // 1013, typed
  // Open while the dialog is shown; Ok or Cancel once the user has closed it.
  EditorResult result = EditorResult::Open;
  // Goes up by one after every event that may have changed anything above.
  unsigned revision = 0;
};

}  // namespace iom
