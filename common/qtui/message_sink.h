// Message boxes behind an interface, so the windows that show them can be
// tested, and run headless, without a box ever waiting for a click.
//
// Thread-safety: ShowMessage runs on the GUI thread. RecordingMessageSink is
// not synchronised.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kex::qtui {

enum class MessageIcon { kNone, kInformation, kExclamation, kError, kQuestion };
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };
enum class MessageResult { kOk, kCancel, kYes, kNo, kRetry };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows `text` to the user and returns the button chosen. An empty `title`
  // stands for the program's title. `parent` (may be null) is the window the
  // box belongs to; it is not owned.
  virtual MessageResult ShowMessage(QWidget* parent, const std::string& title, const std::string& text,
                                    MessageIcon icon, MessageButtons buttons) = 0;
};

// The result a box gives when it is closed without a choice: Cancel when it
// has that button, No for Yes/No, else OK.
MessageResult DismissResult(MessageButtons buttons);

// Message boxes of the program: QMessageBox, modal, with the program title
// as caption when the caller gives none, and right-aligned right-to-left
// text when the language is written that way.
class QtMessageSink final : public MessageSink {
 public:
  QtMessageSink(std::string program_title, bool right_to_left)
      : program_title_(std::move(program_title)), right_to_left_(right_to_left) {}

  // The box that ShowMessage shows, not yet shown. The caller owns it.
  std::unique_ptr<QMessageBox> BuildBox(QWidget* parent, const std::string& title, const std::string& text,
                                        MessageIcon icon, MessageButtons buttons) const;

  // Runs the box built by BuildBox until the user closes it.
  MessageResult ShowMessage(QWidget* parent, const std::string& title, const std::string& text,
                            MessageIcon icon, MessageButtons buttons) override;

 private:
  std::string program_title_;
  bool right_to_left_;
};

// Records every message and answers at once with a preset result (or, by
// default, the result of closing the box): for tests and headless runs.
class RecordingMessageSink final : public MessageSink {
 public:
  struct Message {
    std::string title;
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
  };

  // Answers the next messages with `result`; without a preset answer each
  // box gives DismissResult of its buttons.
  void set_answer(MessageResult result) { answer_ = result; has_answer_ = true; }
  const std::vector<Message>& messages() const { return messages_; }
  void clear() { messages_.clear(); }

  MessageResult ShowMessage(QWidget* parent, const std::string& title, const std::string& text,
                            MessageIcon icon, MessageButtons buttons) override;

 private:
  std::vector<Message> messages_;
  MessageResult answer_ = MessageResult::kOk;
  bool has_answer_ = false;
};

}  // namespace kex::qtui
