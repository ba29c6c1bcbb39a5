/*
 * Implements the progress tool window that long jobs drive through the ProgressSink calls.
 * SetRange resets the count, and each Step advances it by one, updates the bar and the caption's
 * percentage, and runs pending events so the window repaints and Cancel can be clicked. Open and
 * Close pair up around a job, disabling and enabling the owner. The destructor calls Close, so a
 * window destroyed while open gives the owner back.
 */
#include "ledgerview/qt/progress_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/language/ui_text.h"
#include "common/qtui/language_ui.h"

namespace kex::ledgerview {

ProgressWindow::ProgressWindow(QWidget* owner, std::string caption)
    : QWidget(owner, Qt::Tool), owner_(owner), caption_(std::move(caption)) {
  setObjectName(QStringLiteral("progress"));
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("progress_text"));
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setRange(0, 0);
  cancel_ = new QPushButton(qtui::ToQString(kProgressCancel), this);
  cancel_->setObjectName(QStringLiteral("progress_cancel"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  setFixedWidth(kWidth);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancelled_ = true;
    emit cancelRequested();
  });
  // Replaces the 0..0 range at once with 0..1 and sets the first caption.
  SetRange(0);
}

ProgressWindow::~ProgressWindow() { Close(); }

void ProgressWindow::Open() {
  adjustSize();
  if (owner_ != nullptr) {
    const QRect owner_frame = owner_->window()->frameGeometry();
    // Centred on the owner's top-level frame rather than on the owner widget itself.
    move(owner_frame.center() - QPoint(width() / 2, height() / 2));
    owner_->setEnabled(false);
  }
  // Disabling the owner disables its children; this window is one but
  // must stay usable.
  setEnabled(true);
  // open_ lets Close, and so the destructor, act only after an Open.
  open_ = true;
  show();
  raise();
}

void ProgressWindow::Close() {
  if (!open_) return;
  open_ = false;
  hide();
  if (owner_ != nullptr) owner_->setEnabled(true);
}

void ProgressWindow::SetText(const std::string& text) { text_->setText(qtui::ToQString(text)); }

void ProgressWindow::SetRange(int upper) {
  upper_ = std::max(upper, 0);
  position_ = 0;
  // At least 0..1, so an empty range does not show Qt's busy bar; upper_ stays 0, which makes
  // percent() 0.
  bar_->setRange(0, std::max(upper_, 1));
  bar_->setValue(0);
  UpdateCaption();
}

void ProgressWindow::Step() {
  // Clamped at upper_, so extra steps stay at 100%.
  position_ = std::min(position_ + 1, upper_);
  bar_->setValue(position_);
  UpdateCaption();
  // Lets queued calls, repaints and the Cancel click run inside the job's loop.
  QCoreApplication::processEvents();
}

int ProgressWindow::percent() const {
  // The 64-bit product keeps position * 100 from overflowing int. Division rounds down, so 1 of 3
  // gives 33.
  return upper_ > 0 ? static_cast<int>(static_cast<int64_t>(position_) * 100 / upper_) : 0;
}

void ProgressWindow::UpdateCaption() {
  // FillText inserts the caption as a value, so % signs in it are not read as a format.
  setWindowTitle(qtui::ToQString(language::FillText(kProgressFormat, {caption_, std::to_string(percent())})));
}

}  // namespace kex::ledgerview
