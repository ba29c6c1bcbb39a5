// PeriodDialogModel: the rules of the period dialog (open by period).
//
// Both dates start at today. A start after the end becomes the end; an end
// before the start becomes the start, and an end after today becomes today.
// OK takes a period of 1 to 62 days (end - start < 62 whole days), writes the
// chosen type ("LogMDBType") and returns the two days; a longer period is
// refused with IDS_OVER_OPEN_RANGE and the dialog stays open.
//
// Thread-safety: none (UI thread).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/core/log_settings.h"

namespace kex::ledgerview {

inline constexpr int kMaxPeriodDays = 62;

struct PeriodChoice {
  std::chrono::year_month_day start;
  std::chrono::year_month_day end;
  bool backup = false;
};

class PeriodDialogModel {
 public:
  // Reads "LogMDBType" and the two folders. `registry` and `folders` must
  // outlive the model.
  PeriodDialogModel(platform::Registry& registry, LogFolders& folders, std::chrono::year_month_day today);

  std::chrono::year_month_day start() const { return start_; }
  std::chrono::year_month_day end() const { return end_; }
  bool backup() const { return backup_; }
  // The folder of the chosen type, as the path field shows it.
  std::string path_text() const;

  void SetStart(std::chrono::year_month_day date);
  void SetEnd(std::chrono::year_month_day date);
  void SetBackup(bool backup) { backup_ = backup; }
  // A folder chosen with "...": replaces the folder of the chosen type until
  // the program ends.
  void ChooseFolder(const std::string& folder);

  struct Outcome {
    std::optional<PeriodChoice> choice;  // set when the dialog closes
    std::string refusal;                 // the message when it stays open
  };
  Outcome Ok(const TextLookup& lookup);

 private:
  platform::Registry& registry_;
  LogFolders& folders_;
  std::chrono::year_month_day today_;
  std::chrono::year_month_day start_;
  std::chrono::year_month_day end_;
  bool backup_;
};

}  // namespace kex::ledgerview
