// The password strength meter: a bar whose length and colours are
// dialogs::PaintMeter's for the grade shown (grey background, a horizontal
// gradient from x = 0 to the gradient's end, repeating beyond it, over the
// bar's width; all light grey while disabled). In a mirrored layout the bar
// grows from the right.
//
// Object name "meter". Thread-safety: GUI thread only; owned by its parent.
#pragma once

#include <QWidget>

namespace kex::keyledger::qt {

class StrengthMeter final : public QWidget {
 public:
  explicit StrengthMeter(QWidget* parent = nullptr);

  // A grade of dialogs::PasswordStrength (0-3); repaints.
  void SetGrade(int grade);
  int fill() const { return fill_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int fill_ = 0;  // percent
};

}  // namespace kex::keyledger::qt
