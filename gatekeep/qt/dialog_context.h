// What every console dialog view takes from the console: the language's
// texts, font and direction, where its message boxes go and how Log Setup
// asks for a folder.
//
// Ownership: the context does not own the language or the message sink;
// both must outlive every view made with the context. Thread-safety: GUI
// thread only.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/language/language.h"
#include "common/language/ui_text.h"
#include "common/qtui/message_sink.h"

class QWidget;

namespace kex::gatekeep::qt {

// Asks for a folder, starting at `start`; nullopt when the person cancels.
using FolderChooser = std::function<std::optional<std::filesystem::path>(
    QWidget* parent, const QString& title, const std::filesystem::path& start)>;

// The desktop's folder dialog (folders only).
std::optional<std::filesystem::path> BrowseForFolder(QWidget* parent, const QString& title,
                                                     const std::filesystem::path& start);

struct DialogContext {
  language::TextLookup lookup;                    // the console's language texts (empty: built-in English)
  const language::CLanguage* language = nullptr;  // font and right-to-left; null: none loaded
  // Where the dialogs' messages go; null: Qt message boxes captioned with
  // the program title, right to left when the language is.
  qtui::MessageSink* messages = nullptr;
  // The folder browser of Log Setup's "..."; empty: BrowseForFolder.
  FolderChooser choose_folder;
};

}  // namespace kex::gatekeep::qt
