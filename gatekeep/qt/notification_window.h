// "Disconnection Notification": the console's tool window listing the
// disconnect notices of a NoticeList, newest first (time, client name,
// message), with the "Max: 1000 messages" label. The list decides what the
// rows are and how many are kept; the window reads it through an item model
// that Refresh() resets, so a refresh costs only the rows in sight. The
// close box and Esc hide the window and keep its rows; Enter does nothing.
//
// Object names: "notifications" (the window), "notice_list", "max_label".
//
// Ownership: `list` and the context's language must outlive the window; the
// window is owned by its Qt parent (the console window). Thread-safety: GUI
// thread only, like the list.
#pragma once

#include <QWidget>

#include "gatekeep/notify/notice_list.h"
#include "gatekeep/qt/dialog_context.h"

class QTableView;

namespace kex::gatekeep::qt {

class NotificationWindow : public QWidget {
  Q_OBJECT

 public:
  NotificationWindow(notify::NoticeList& list, const DialogContext& context, QWidget* parent = nullptr);

  // Shows the list's rows (after notices were added).
  void Refresh();
  // Shows the window and brings it to the top: centered over its parent
  // window when `center` (the pop-up on a new notice), else where it last
  // was (the "View Notification" command).
  void ShowWindow(bool center);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class RowsModel;

  RowsModel* rows_ = nullptr;
  QTableView* table_ = nullptr;
};

}  // namespace kex::gatekeep::qt
