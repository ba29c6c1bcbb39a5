// ProgressWindow: the small tool window that long jobs of the browser
// (opening a period, filtering, backing up) report to: a text line, a bar
// and a " Cancel " button, 390 pixels wide, centred on its owner, captioned
// "<caption> ( <n>% )". Its owner is disabled while it shows, so the user
// cannot start another job; each step lets pending window messages run.
//
// Thread-safety: GUI thread only, like the jobs that report to it.
#pragma once

#include <QWidget>
#include <string>

#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/core/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kex::ledgerview {

class ProgressWindow final : public QWidget, public ProgressSink {
  Q_OBJECT

 public:
  static constexpr int kWidth = 390;

  // `owner` (may be null) must outlive the window. `caption` is the
  // caption's text before the percentage.
  explicit ProgressWindow(QWidget* owner, std::string caption = std::string(kProgressCaption));
  // Hides the window and enables the owner again.
  ~ProgressWindow() override;

  // Centres the window on its owner, disables the owner and shows the window.
  void Open();
  // Hides the window and enables the owner. Does nothing when not shown.
  void Close();

  void SetText(const std::string& text) override;
  void SetRange(int upper) override;
  // One step forward (never past the range), then pending events run.
  void Step() override;

  // The percentage done: position * 100 / range; 0 for an empty range.
  int percent() const;
  // True once the user pressed Cancel; the job decides what to do with it.
  bool cancelled() const { return cancelled_; }

 signals:
  void cancelRequested();

 private:
  void UpdateCaption();

  QWidget* owner_;
  std::string caption_;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int upper_ = 0;
  int position_ = 0;
  bool open_ = false;
  bool cancelled_ = false;
};

}  // namespace kex::ledgerview
