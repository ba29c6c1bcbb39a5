/*
 * Builds one tab per model tab and keeps the shown tab matched to the model's current tab. A tab
 * the user picks goes through TabChosen to the model. On a refusal the old tab is put back before
 * the message is shown. While restoring_ is set, the currentChanged signals caused by the view's
 * own setCurrentIndex calls are not sent back to the model.
 */
#include "keyledger/qt/privilege_sheet_view.h"

#include "keyledger/qt/privilege_page_view.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

PrivilegeSheetView::PrivilegeSheetView(dialogs::PrivilegeSheetModel& model, dialogs::LanguageLook look,
                                       QWidget* parent)
    : QTabWidget(parent), model_(model), look_(std::move(look)) {
  setObjectName("sheet");
  for (int tab = 0; tab < static_cast<int>(model_.tabs().size()); ++tab) {
    dialogs::PrivilegePageModel& page = model_.TabPage(tab);
    auto* view = new PrivilegePageView(page, model_.texts(), this);
    view->setObjectName(QStringLiteral("page%1").arg(page.definition().number));
    addTab(view, Q(page.definition().caption));
    pages_.push_back(view);
  }
  // A negative model tab leaves whichever tab the widget made current while the tabs were added.
  if (model_.current_tab() >= 0) setCurrentIndex(model_.current_tab());
  // Connected only after the tabs and the first index are set, so building the view never asks the
  // model to select a tab.
  connect(this, &QTabWidget::currentChanged, this, [this](int index) { TabChosen(index); });
}

void PrivilegeSheetView::Reload() {
  for (PrivilegePageView* page : pages_) page->ShowModel();
  if (model_.current_tab() >= 0 && currentIndex() != model_.current_tab()) {
    restoring_ = true;
    setCurrentIndex(model_.current_tab());
    restoring_ = false;
  }
}

void PrivilegeSheetView::TabChosen(int index) {
  // Index -1 means the widget has no tabs. Choosing the model's own tab again needs no question to
  // the model.
  if (restoring_ || index < 0 || index == model_.current_tab()) return;
  const std::optional<dialogs::DialogMessage> refusal = model_.SelectTab(index);
  if (!refusal) return;
  // Back to the page that refused before the message box runs its own loop.
  restoring_ = true;
  // Done before ShowDialogMessage, so the refused tab is not the one showing while the message box
  // waits.
  setCurrentIndex(model_.current_tab());
  restoring_ = false;
  ShowDialogMessage(this, *refusal, look_);
}

}  // namespace kex::keyledger::qt
