// One privilege page of the account setup window: the page's items as check
// boxes with explanation labels in two columns (items 1..16, then 17..20),
// the connection time field beside its item on the Portal and Control Center
// pages, and the camera and audio group boxes with their sixteen boxes and
// the select all, unselect all and next-group buttons. Every rule is
// PrivilegePageModel's: a click goes to the model and the page is redrawn
// from it.
//
// Object names: "item<i>" and "itemText<i>" (i = 1..20), "seconds",
// "secondsLabel", "cameraGroup", "camera<b>" (b = 1..16), "cameraAll",
// "cameraNone", "cameraNext", "audioGroup", "audio<b>", "audioAll",
// "audioNone", "audioNext".
//
// Ownership: `model` must outlive the view. Thread-safety: GUI thread only.
#pragma once

#include <QWidget>
#include <array>

#include "keyledger/dialogs/privilege_pages.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kex::keyledger::qt {

class PrivilegePageView final : public QWidget {
  Q_OBJECT

 public:
  PrivilegePageView(dialogs::PrivilegePageModel& model, const dialogs::PrivilegeSheetModel::Texts& texts,
                    QWidget* parent = nullptr);

  dialogs::PrivilegePageModel& model() const { return model_; }
  // Redraws every box, label and field from the model.
  void ShowModel();

 private:
  struct Group {
    QGroupBox* frame = nullptr;
    std::array<QCheckBox*, dialogs::kGroupBoxes> boxes{};
    QPushButton* all = nullptr;
    QPushButton* none = nullptr;
    QPushButton* next = nullptr;
  };

  void MakeItems(QGridLayout& grid);
  QGroupBox* MakeGroup(dialogs::Channels which, const char* prefix, const dialogs::PrivilegeSheetModel::Texts& texts);
  void ShowGroup(dialogs::Channels which);
  Group& GroupOf(dialogs::Channels which) { return groups_[which == dialogs::Channels::kCamera ? 0 : 1]; }

  dialogs::PrivilegePageModel& model_;
  std::array<QCheckBox*, dialogs::kMaxPageItems> items_{};  // null beyond the page's items
  std::array<QLabel*, dialogs::kMaxPageItems> item_texts_{};
  std::array<Group, 2> groups_;
  QLineEdit* seconds_ = nullptr;
  QLabel* seconds_label_ = nullptr;
};

}  // namespace kex::keyledger::qt
