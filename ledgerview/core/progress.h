// What long jobs of the browser report while they run: the window shows it
// in the progress window and lets pending window messages run on each step;
// tests record it.
//
// Thread-safety: called on the thread that runs the job (the UI thread).
#pragma once

#include <string>

namespace kex::ledgerview {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Sets the text line of the progress window.
  virtual void SetText(const std::string& text) = 0;
  // Sets the range 0..`upper` and moves the bar to 0.
  virtual void SetRange(int upper) = 0;
  // Moves the bar one step and lets pending window messages run.
  virtual void Step() = 0;
};

// Reports nothing.
class NullProgress final : public ProgressSink {
 public:
  void SetText(const std::string&) override {}
  void SetRange(int) override {}
  void Step() override {}
};

}  // namespace kex::ledgerview
