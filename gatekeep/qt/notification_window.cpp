/*
 * Builds the notice tool window: a QTableView over a private RowsModel, with a fixed caption label
 * below the table. The model holds the NoticeList by reference and stores nothing but the three
 * translated column titles. Each data() call looks its row up in the list, so Refresh() only has
 * to reset the model after notices are added. ShowWindow either centres the window over the
 * parent's top-level frame or leaves it where it was. Esc and the close box both hide the window
 * instead of closing it, so the window, its model and its rows are kept for the next show.
 */
#include "gatekeep/qt/notification_window.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "common/qtui/language_ui.h"
#include "gatekeep/notify/notice_texts.h"

namespace kex::gatekeep::qt {

namespace {

// Shorthand for the shared string conversion, used for every text taken from the list and the
// lookup.
QString Q(std::string_view text) { return qtui::ToQString(text); }

// A message on one line of the list: its line breaks as spaces.
QString OneLine(const std::string& text) {
  QString line = Q(text);
  // Each carriage return and line feed becomes a space, then simplified() trims the ends and folds
  // runs of whitespace into one space; e.g. "A\n\nB" becomes "A  B" and then "A B".
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line.simplified();
}

}  // namespace

// The notice list as three columns; reads the list on demand.
class NotificationWindow::RowsModel final : public QAbstractTableModel {
 public:
  RowsModel(notify::NoticeList& list, const DialogContext& context, QObject* parent)
      : QAbstractTableModel(parent), list_(list) {
    // The titles are looked up only here, so the headers keep the texts of construction time; each
    // of the three headers takes the title of the matching kNoticeColumns entry.
    for (std::size_t c = 0; c < headers_.size(); ++c) {
      headers_[c] = Q(notify::LookupText(context.lookup, notify::kNoticeColumns[c].title));
    }
  }

  // An empty reset makes attached views drop what they cached and ask rowCount and data again; the
  // list itself holds the change, so there is nothing to clear here.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  // Flat table: only the invalid root index has children, one row per list entry.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(list_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // The bounds check covers a view asking for a row the list no longer has, between a list
    // change and the next Reset.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.size()) return {};
    // Only display and tooltip text are served; every other role falls back to the view's
    // defaults.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const notify::NoticeRow& row = list_.row(static_cast<std::size_t>(index.row()));
    switch (index.column()) {
      case 0:
        return Q(row.time);
      case 1:
        return Q(row.client);
      case 2:
        // The tip shows a message cut by a narrow column whole.
        return role == Qt::ToolTipRole ? Q(row.message) : OneLine(row.message);
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || static_cast<std::size_t>(section) >= headers_.size()) return {};
    return headers_[static_cast<std::size_t>(section)];
  }

 private:
  // Held by reference, not copied, so the list must outlive the model.
  notify::NoticeList& list_;
  std::array<QString, 3> headers_;
};

NotificationWindow::NotificationWindow(notify::NoticeList& list, const DialogContext& context, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("notifications"));
  setWindowTitle(Q(notify::LookupText(context.lookup, notify::kCaptionText)));

  // Parented to the window, so Qt deletes the model together with the window.
  rows_ = new RowsModel(list, context, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("notice_list"));
  table_->setModel(rows_);
  // Widths come from the same column table as the titles; because the last section stretches, the
  // third column takes whatever width remains.
  for (int c = 0; c < 3; ++c) table_->setColumnWidth(c, notify::kNoticeColumns[c].width_px);
  table_->verticalHeader()->hide();
  // A fixed row height of one text line plus 6 pixels keeps every row the same size, which suits
  // the one-line message text.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(true);
  table_->setSortingEnabled(false);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  // Unclickable headers, with sorting off, keep the rows in the order the NoticeList gives them.
  table_->horizontalHeader()->setSectionsClickable(false);
  table_->horizontalHeader()->setStretchLastSection(true);

  auto* max_label = new QLabel(Q(notify::LookupText(context.lookup, notify::kMaxLabelText)), this);
  max_label->setObjectName(QStringLiteral("max_label"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(table_, 1);
  layout->addWidget(max_label);
  resize(620, 340);
  // Applied after every child exists; with no language the widget keeps Qt's defaults.
  if (context.language != nullptr) qtui::ApplyLanguage(*this, *context.language);
}

void NotificationWindow::Refresh() { rows_->Reset(); }

void NotificationWindow::ShowWindow(bool center) {
  // The window's half size is subtracted from the centre of the parent's top-level frame; e.g. a
  // frame centred at (500,400) and a 620x340 window move it to (190,230). Without a parent, or
  // when center is false, the position is left as it was.
  if (center && parentWidget() != nullptr) {
    const QRect owner = parentWidget()->window()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // raise and activateWindow also bring forward a window that is already visible.
  raise();
  activateWindow();
}

void NotificationWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      hide();
      event->accept();
      return;
    // Enter is swallowed here so it never reaches the default QWidget handling.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // does nothing
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void NotificationWindow::closeEvent(QCloseEvent* event) {
  // The close box hides; the console owns the window for its whole life.
  hide();
  // Ignoring the event keeps the widget open as far as Qt is concerned, so close() reports
  // failure; the hide() above is what makes the window vanish.
  event->ignore();
}

}  // namespace kex::gatekeep::qt
