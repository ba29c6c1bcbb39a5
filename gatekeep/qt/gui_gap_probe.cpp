/*
 * Measures how long the GUI thread's event loop goes between ticks of a 10 ms timer. About once a
 * second, and again on destruction, it appends the current epoch milliseconds and the longest gap
 * since the last line to a file.
 */
#include "gatekeep/qt/gui_gap_probe.h"

#include <QDateTime>

#include <fstream>

namespace kex::gatekeep::qt {

GuiGapProbe::GuiGapProbe(std::filesystem::path file, QObject* parent) : QObject(parent), file_(std::move(file)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  since_last_.start();
  since_write_.start();
  timer_.start();
}

GuiGapProbe::~GuiGapProbe() { Write(); }

void GuiGapProbe::Tick() {
  const qint64 gap = since_last_.restart();
  if (gap > longest_) longest_ = gap;
  if (since_write_.elapsed() >= 1000) {
    since_write_.restart();
    Write();
  }
}

void GuiGapProbe::Write() {
  std::ofstream out(file_, std::ios::app);
  out << QDateTime::currentMSecsSinceEpoch() << ' ' << longest_ << '\n';
  // Reset, so each line covers only its own interval.
  longest_ = 0;
}

}  // namespace kex::gatekeep::qt
