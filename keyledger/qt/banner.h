// The banner across the top of the Login, confirmation and token dialogs:
// a painted blue band with a key and the dialog's title; mirrored in a
// right-to-left layout.
//
// Object name "banner". Thread-safety: GUI thread only; owned by its parent.
#pragma once

#include <QString>
#include <QWidget>

namespace kex::keyledger::qt {

class Banner final : public QWidget {
 public:
  explicit Banner(QString title, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

}  // namespace kex::keyledger::qt
