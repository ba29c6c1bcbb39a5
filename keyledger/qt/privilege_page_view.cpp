/*
 * Builds the widgets of one privilege page over a PrivilegePageModel: a grid of item boxes with
 * explanation texts, an optional connection-seconds box on an item's row, and a camera and an
 * audio group of boxes with Select all, Unselect all and Next buttons. Each widget forwards its
 * edit to the model and then calls ShowModel, which reads every shown state back (visible,
 * checked, enabled, texts), so whatever the model changes in reply to an edit reaches the screen.
 * The model's rows and columns count from 1 and are moved to the 0-based grid; items are numbered
 * from 1, group boxes from 0.
 */
#include "keyledger/qt/privilege_page_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "keyledger/qt/explanation_label.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::Channels;

// Grid columns of the item area: box and text of the first column, the
// connection time and its unit, box and text of the second column.
constexpr int kFirstBox = 0;
constexpr int kFirstText = 1;
constexpr int kSeconds = 2;
constexpr int kSecondsUnit = 3;
constexpr int kSecondBox = 4;
constexpr int kSecondText = 5;
// The seconds box takes at most 4 characters.
constexpr int kSecondsDigits = 4;

// Object names for tests and the probe, e.g. Name("item", 3) gives "item3".
QString Name(const char* prefix, int n) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n); }

}  // namespace

PrivilegePageView::PrivilegePageView(dialogs::PrivilegePageModel& model,
                                     const dialogs::PrivilegeSheetModel::Texts& texts, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  MakeItems(*grid);
  if (model_.has_seconds()) {
    // The seconds box goes on the grid row of the item model_.seconds_item(), one less because
    // model rows start at 1.
    const int at = model_.Item(model_.seconds_item()).row - 1;
    seconds_ = new QLineEdit(this);
    seconds_->setObjectName("seconds");
    seconds_->setMaxLength(kSecondsDigits);
    // Wide enough for five zeros plus 12 pixels of frame, so four digits fit without scrolling.
    seconds_->setFixedWidth(seconds_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    seconds_label_ = new QLabel(Q(texts.seconds), this);
    seconds_label_->setObjectName("secondsLabel");
    grid->addWidget(seconds_, at, kSeconds);
    grid->addWidget(seconds_label_, at, kSecondsUnit);
    // textEdited fires only on user edits, not on the setText in ShowModel, so showing the model
    // never feeds back into it.
    connect(seconds_, &QLineEdit::textEdited, this, [this](const QString& text) {
      model_.SetSecondsText(S(text));
      ShowModel();
    });
  }
  // The empty column after the last used one takes the spare width, keeping the item columns at
  // their natural size.
  grid->setColumnStretch(kSecondText + 1, 1);
  grid->setRowStretch(dialogs::kColumnItems, 1);
  row->addLayout(grid, 1);

  auto* groups = new QVBoxLayout;
  groups->addWidget(MakeGroup(Channels::kCamera, "camera", texts));
  groups->addWidget(MakeGroup(Channels::kAudio, "audio", texts));
  groups->addStretch(1);
  row->addLayout(groups);
  ShowModel();
}

void PrivilegePageView::MakeItems(QGridLayout& grid) {
  // Items count from 1 in the model; the widget arrays use i - 1.
  for (int i = 1; i <= model_.item_count(); ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    const dialogs::PageItem& item = model_.definition().items[at];
    const dialogs::PageBox place = model_.Item(i);
    auto* box = new QCheckBox(this);
    box->setObjectName(Name("item", i));
    auto* text = new ExplanationLabelWidget(dialogs::ExplanationLabel(item.tip, item.tip2), this);
    text->setObjectName(Name("itemText", i));
    // "&&" is a written "&" in the texts, as in a label without a mnemonic.
    text->setText(Q(item.text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    // Column 1 takes the first box-and-text pair; any other column takes the second.
    const bool first = place.column == 1;
    grid.addWidget(box, place.row - 1, first ? kFirstBox : kSecondBox);
    grid.addWidget(text, place.row - 1, first ? kFirstText : kSecondText);
    connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
      model_.SetItem(i, on);
      ShowModel();
    });
    items_[at] = box;
    item_texts_[at] = text;
  }
}

QGroupBox* PrivilegePageView::MakeGroup(Channels which, const char* prefix,
                                        const dialogs::PrivilegeSheetModel::Texts& texts) {
  Group& group = GroupOf(which);
  group.frame = new QGroupBox(Q(model_.GroupTitle(which)), this);
  group.frame->setObjectName(QLatin1String(prefix) + QStringLiteral("Group"));
  auto* layout = new QVBoxLayout(group.frame);
  auto* grid = new QGridLayout;
  for (int b = 0; b < dialogs::kGroupBoxes; ++b) {
    auto* box = new QCheckBox(group.frame);
    box->setObjectName(Name(prefix, b + 1));
    const dialogs::PageBox place = model_.GroupBox(which, b);
    // The model's 1-based place moves to the 0-based grid cell.
    grid->addWidget(box, place.row - 1, place.column - 1);
    connect(box, &QCheckBox::clicked, this, [this, which, b](bool on) {
      model_.SetBox(which, b, on);
      ShowModel();
    });
    group.boxes[static_cast<std::size_t>(b)] = box;
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  // `action` is a member pointer to a PrivilegePageModel method taking the channel; each button
  // calls it on model_ for this group and then shows the model.
  const auto button = [&](const std::string& text, const char* suffix, auto action) {
    auto* b = new QPushButton(Q(text), group.frame);
    b->setObjectName(QLatin1String(prefix) + QLatin1String(suffix));
    connect(b, &QPushButton::clicked, this, [this, which, action] {
      (model_.*action)(which);
      ShowModel();
    });
    buttons->addWidget(b);
    return b;
  };
  group.all = button(texts.select_all, "All", &dialogs::PrivilegePageModel::SelectAll);
  group.none = button(texts.unselect_all, "None", &dialogs::PrivilegePageModel::UnselectAll);
  group.next = button(texts.next, "Next", &dialogs::PrivilegePageModel::NextGroup);
  layout->addLayout(buttons);
  return group.frame;
}

void PrivilegePageView::ShowModel() {
  for (int i = 1; i <= model_.item_count(); ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    const dialogs::PageBox item = model_.Item(i);
    items_[at]->setVisible(item.visible);
    item_texts_[at]->setVisible(item.visible);
    items_[at]->setChecked(item.checked);
    items_[at]->setEnabled(item.enabled);
  }
  if (seconds_ != nullptr) {
    const QString text = Q(model_.seconds_text());
    // Set only on a change, since setText moves the cursor to the end while the user is typing.
    if (seconds_->text() != text) seconds_->setText(text);
    seconds_->setEnabled(model_.seconds_enabled());
  }
  ShowGroup(Channels::kCamera);
  ShowGroup(Channels::kAudio);
}

void PrivilegePageView::ShowGroup(Channels which) {
  Group& group = GroupOf(which);
  // A group the model lacks is hidden, and its boxes and buttons are not updated.
  group.frame->setVisible(model_.has_group(which));
  if (!model_.has_group(which)) return;
  for (int b = 0; b < dialogs::kGroupBoxes; ++b) {
    const dialogs::PageBox state = model_.GroupBox(which, b);
    QCheckBox* box = group.boxes[static_cast<std::size_t>(b)];
    // Labels are re-read on each show, as the model gives them per box.
    box->setText(Q(model_.BoxLabel(which, b)));
    box->setChecked(state.checked);
    box->setEnabled(state.enabled);
  }
  const bool buttons = model_.group_buttons_enabled(which);
  group.all->setEnabled(buttons);
  group.none->setEnabled(buttons);
}

}  // namespace kex::keyledger::qt
