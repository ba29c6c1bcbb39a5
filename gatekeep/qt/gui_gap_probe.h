// A measuring aid for the console window's benchmark: a 10 ms timer on the
// GUI thread that measures the gaps between its ticks (how long the GUI
// thread was kept from its event loop). Once a second it appends a line
// "<wall-clock ms since the epoch> <longest gap of that second in ms>" to a
// file, so that the benchmark can pick the seconds of its storm.
//
// Thread-safety: GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <filesystem>

namespace kex::gatekeep::qt {

class GuiGapProbe : public QObject {
 public:
  explicit GuiGapProbe(std::filesystem::path file, QObject* parent = nullptr);
  ~GuiGapProbe() override;

 private:
  void Tick();
  void Write();

  std::filesystem::path file_;
  QTimer timer_;
  QElapsedTimer since_last_;
  QElapsedTimer since_write_;
  qint64 longest_ = 0;  // of the second being measured
};

}  // namespace kex::gatekeep::qt
