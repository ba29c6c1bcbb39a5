/*
 * Builds and runs the backup settings dialog as a thin view over BackupDialogModel. The
 * constructor creates the widgets and wires their signals, then calls model_.Open() and copies the
 * model's check flag and folder into the widgets. Browse asks the chooser for a folder and passes
 * it to the model, which may refuse it with a message. After any change, ShowFolder re-reads the
 * folder and space text from the model. OK commits through model_.Accept() and Cancel discards
 * through model_.Cancel(), each before the QDialog base closes the dialog.
 */
#include "ledgerview/qt/backup_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qtui/language_ui.h"

namespace kex::ledgerview {

// An empty string from getExistingDirectory is how the browser reports a cancel, so it becomes
// nullopt and an empty folder can never be chosen.
std::optional<std::string> BrowseForFolder(QWidget* parent, const std::string& title, const std::string& start) {
  const QString chosen = QFileDialog::getExistingDirectory(parent, qtui::ToQString(title), qtui::ToQString(start),
                                                           QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

BackupDialog::BackupDialog(BackupDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
                           FolderChooser chooser, QWidget* parent)
    : QDialog(parent),
      model_(model),
      lookup_(std::move(lookup)),
      messages_(messages),
      chooser_(chooser ? std::move(chooser) : FolderChooser(BrowseForFolder)) {
  setObjectName(QStringLiteral("backup_dialog"));
  // Each text is looked up once while the dialog is built; later changes to lookup_ do not reach
  // labels that already exist.
  const auto text = [this](const UiText& def) { return qtui::ToQString(language::Text(lookup_, def)); };
  setWindowTitle(text(texts::kTipBackup));

  auto* group = new QGroupBox(text(texts::kSetting), this);
  group->setObjectName(QStringLiteral("setting_group"));
  auto* path_label = new QLabel(text(texts::kBackupPath), group);
  path_label->setObjectName(QStringLiteral("path_label"));
  path_edit_ = new QLineEdit(group);
  path_edit_->setObjectName(QStringLiteral("path_edit"));
  // The field can only change through Browse, which routes every choice through the model's
  // checks.
  path_edit_->setReadOnly(true);
  path_edit_->setMaxLength(static_cast<int>(BackupDialogModel::kMaxFolderLength));
  auto* browse = new QPushButton(QStringLiteral("..."), group);
  browse->setObjectName(QStringLiteral("browse"));
  space_label_ = new QLabel(group);
  space_label_->setObjectName(QStringLiteral("space_label"));
  space_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  check_space_ = new QCheckBox(group);
  check_space_->setObjectName(QStringLiteral("check_space"));
  auto* check_text = new QLabel(text(texts::kCheckStorage), group);
  check_text->setObjectName(QStringLiteral("check_space_text"));
  check_text->setWordWrap(true);
  check_text->setBuddy(check_space_);
  auto* note = new QLabel(text(texts::kNoteTime), group);
  note->setObjectName(QStringLiteral("note_text"));
  note->setWordWrap(true);

  auto* grid = new QGridLayout(group);
  grid->addWidget(path_label, 0, 0, 1, 3);
  grid->addWidget(path_edit_, 1, 0, 1, 2);
  grid->addWidget(browse, 1, 2);
  grid->addWidget(space_label_, 2, 0, 1, 3);
  // Top alignment keeps the box level with the first line when the text beside it wraps.
  grid->addWidget(check_space_, 3, 0, Qt::AlignTop);
  grid->addWidget(check_text, 3, 1, 1, 2);
  grid->addWidget(note, 4, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(text(texts::kOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  buttons->addButton(text(texts::kCancel), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &BackupDialog::Browse);
  // Toggles go to the model at once. Because this connection is made before the setChecked below,
  // the initial value also reaches set_check_space, carrying the model's own value.
  connect(check_space_, &QCheckBox::toggled, this, [this](bool on) { model_.set_check_space(on); });
  connect(buttons, &QDialogButtonBox::accepted, this, &BackupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &BackupDialog::reject);

  // Open must run before check_space() and folder() are read below, because the widgets show what
  // it loads.
  model_.Open();
  check_space_->setChecked(model_.check_space());
  ShowFolder();
}

void BackupDialog::ShowFolder() {
  path_edit_->setText(qtui::ToQString(model_.folder()));
  space_label_->setText(qtui::ToQString(model_.SpaceText()));
}

void BackupDialog::Browse() {
  // In the test, a stored folder of "/srv/backup/" gives the start "/srv/backup".
  const auto chosen = chooser_(this, language::Text(lookup_, texts::kSelectPath), model_.BrowseStart());
  // A cancelled browser leaves the folder unchanged and shows no message.
  if (!chosen) return;
  std::string message;
  if (!model_.ChooseFolder(*chosen, &message)) {
    // A refusal with an empty message is silent.
    if (!message.empty()) {
      messages_.ShowMessage(this, "", message, qtui::MessageIcon::kExclamation, qtui::MessageButtons::kOk);
    }
    return;
  }
  ShowFolder();
}

void BackupDialog::accept() {
  // A registry that cannot be written keeps the choice for this run.
  (void)model_.Accept();
  QDialog::accept();
}

void BackupDialog::reject() {
  // The model drops its pending changes before the dialog closes.
  model_.Cancel();
  QDialog::reject();
}

}  // namespace kex::ledgerview
