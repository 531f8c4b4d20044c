/*
 * Builds the keyword dialog of three rows, each an enable box, a keyword edit of any length, a
 * colour box of 20 named colours with swatches, and a pause-receive box. Each row starts disabled,
 * with red, fuchsia or purple preselected. Ticking the enable box enables the rest of that row. OK
 * collects all three rows as GBK text with their colour and flags and passes them to
 * ApplyKeywordRows together with the main window's keyword state. Depending on the result, the
 * dialog closes silently, shows a warning and stays open, or sets the keyword glyph and closes.
 */
#include "gui/tf_keywords.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include "engine/keyword_rows.h"
#include "gui/text_codec.h"
#include "gui/tf_dialog_panel.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

// A 24x12 pixmap filled with the colour serves as the item's icon.
QIcon Swatch(Rgb rgb) {
  QPixmap pixmap(24, 12);
  pixmap.fill(QColor(RgbRed(rgb), RgbGreen(rgb), RgbBlue(rgb)));
  return QIcon(pixmap);
}

// The box and its drop-down list wide enough for the longest colour name
// beside its swatch; the layout would otherwise squeeze the box and the list
// would follow its width, cutting the name in the middle.
void ShowNamesWhole(QComboBox* box) {
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The minimum width is fixed to the hint computed from the contents, so the layout cannot shrink
  // the box below it.
  box->setMinimumWidth(box->sizeHint().width());
  // The list draws its items as menu entries, with more room beside the
  // name than its size hint counts: give it the box's width and a scroll
  // bar's more.
  box->view()->setMinimumWidth(box->minimumWidth() + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// Preset colour of each row: red, fuchsia, purple.
constexpr std::array<Rgb, 3> kPreset = {MakeRgb(255, 0, 0), MakeRgb(255, 0, 255), MakeRgb(128, 0, 128)};

}  // namespace

const std::array<Tf_keywords::NamedColour, 20>& Tf_keywords::Colours() {
  // This is a function-local static, built once on first use. Its order is the item order of every
  // colour box, and it contains each preset colour of kPreset, so SelectColour succeeds for those
  // presets in the constructor.
  static const std::array<NamedColour, 20> colours = {{
      {"Black", MakeRgb(0, 0, 0)},          {"Maroon", MakeRgb(128, 0, 0)},
      {"Green", MakeRgb(0, 128, 0)},        {"Olive", MakeRgb(128, 128, 0)},
      {"Navy", MakeRgb(0, 0, 128)},         {"Purple", MakeRgb(128, 0, 128)},
      {"Teal", MakeRgb(0, 128, 128)},       {"Gray", MakeRgb(128, 128, 128)},
      {"Silver", MakeRgb(192, 192, 192)},   {"Red", MakeRgb(255, 0, 0)},
      {"Lime", MakeRgb(0, 255, 0)},         {"Yellow", MakeRgb(255, 255, 0)},
      {"Blue", MakeRgb(0, 0, 255)},         {"Fuchsia", MakeRgb(255, 0, 255)},
      {"Aqua", MakeRgb(0, 255, 255)},       {"White", MakeRgb(255, 255, 255)},
      {"Money Green", MakeRgb(192, 220, 192)}, {"Sky Blue", MakeRgb(166, 202, 240)},
      {"Cream", MakeRgb(255, 251, 240)},    {"Medium Gray", MakeRgb(160, 160, 164)},
  }};
  return colours;
}

Tf_keywords::Tf_keywords(Tf_main& window)
    : EscDialog([&window] { window.PlayClick(); }, &window), window_(window) {
  setObjectName(QStringLiteral("Tf_keywords"));
  setWindowTitle(QStringLiteral("关键字定义"));
  // The client area is fixed at 392x210, covered by a panel in the profile's pane colour.
  QFrame* panel = CoverWithPanel(this, 392, 210, window.Profile().paneColor);

  auto* layout = new QVBoxLayout(panel);
  Panel2 = HintLine(QStringLiteral("提示：关键字为16进制,中间用空格分开，如 \"68 0A 0A 68 \""), panel);
  layout->addWidget(Panel2);

  auto* grid = new QGridLayout;
  for (int k = 0; k < 3; ++k) {
    // n is 1-based and numbers the captions and object names, for example "关键字1" and "Check_Key1".
    const QString n = QString::number(k + 1);
    Check_Key[k] = new QCheckBox(QStringLiteral("关键字") + n, panel);
    Check_Key[k]->setObjectName(QStringLiteral("Check_Key") + n);
    Edit_KeyWord[k] = UnlimitedEdit(panel);
    Edit_KeyWord[k]->setObjectName(QStringLiteral("Edit_KeyWord") + n);
    ColorBox[k] = new QComboBox(panel);
    ColorBox[k]->setObjectName(QStringLiteral("ColorBox") + n);
    // Each item carries its Rgb as item data, which is what SelectedColour reads and SelectColour
    // searches.
    for (const NamedColour& c : Colours()) ColorBox[k]->addItem(Swatch(c.rgb), QString::fromLatin1(c.name), c.rgb);
    ShowNamesWhole(ColorBox[k]);
    // The preset is selected while the row is still enabled. No signal is connected to the colour
    // box, so this plays no click.
    SelectColour(k, kPreset[static_cast<std::size_t>(k)]);
    Check_PauseRecv[k] = new QCheckBox(QStringLiteral("接收暂停"), panel);
    Check_PauseRecv[k]->setObjectName(QStringLiteral("Check_PauseRecv") + n);
    for (QWidget* w : {static_cast<QWidget*>(Edit_KeyWord[k]), static_cast<QWidget*>(ColorBox[k]),
                       static_cast<QWidget*>(Check_PauseRecv[k])}) {
      // The controls stay disabled until Check_KeyClick sees the row's box ticked.
      w->setEnabled(false);
    }
    grid->addWidget(Check_Key[k], k, 0);
    grid->addWidget(Edit_KeyWord[k], k, 1);
    grid->addWidget(ColorBox[k], k, 2);
    grid->addWidget(Check_PauseRecv[k], k, 3);
    // Column 1 takes all spare width, so the keyword edit grows with the dialog; setting it again
    // on each row has the same effect.
    grid->setColumnStretch(1, 1);

    // Ticking from the program runs the handling too, but only on a change.
    connect(Check_Key[k], &QCheckBox::toggled, this, [this, k] { Check_KeyClick(k); });
    // The pause box only plays the click; its state is read on OK.
    connect(Check_PauseRecv[k], &QCheckBox::toggled, this, [this] { Check_PauseRecvClick(); });
  }
  layout->addLayout(grid);
  layout->addStretch(1);

  layout->addLayout(OkCancelButtons(panel, Qt::Horizontal, "Button_OK", "Button_Cancel", Button_OK, Button_Cancel));
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
}

Rgb Tf_keywords::SelectedColour(int k) const {
  // The value comes from the current item's data, as stored by the constructor.
  return ColorBox[static_cast<std::size_t>(k)]->currentData().value<Rgb>();
}

bool Tf_keywords::SelectColour(int k, Rgb colour) {
  QComboBox* box = ColorBox[static_cast<std::size_t>(k)];
  // findData returns -1 when no item carries this colour, and then the selection is left as it
  // was.
  const int index = box->findData(colour);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  return true;
}

void Tf_keywords::Check_KeyClick(int k) {
  window_.PlayClick();
  const std::size_t i = static_cast<std::size_t>(k);
  const bool on = Check_Key[i]->isChecked();
  Edit_KeyWord[i]->setEnabled(on);
  ColorBox[i]->setEnabled(on);
  Check_PauseRecv[i]->setEnabled(on);
}

void Tf_keywords::Check_PauseRecvClick() { window_.PlayClick(); }

void Tf_keywords::Button_OKClick() {
  // All three rows are collected, ticked or not; ApplyKeywordRows receives the ticked flag and
  // decides.
  std::array<KeywordInput, 3> rows;
  for (std::size_t k = 0; k < 3; ++k) {
    rows[k].ticked = Check_Key[k]->isChecked();
    rows[k].text = ToGbk(Edit_KeyWord[k]->text());
    rows[k].color = SelectedColour(static_cast<int>(k));
    rows[k].pauseRecv = Check_PauseRecv[k]->isChecked();
  }
  TerminalState& state = window_.State();
  const KeywordOkResult result = ApplyKeywordRows(rows, state.Keywords);
  switch (result.end) {
    case KeywordOkEnd::SingleChar:
      // A one-character keyword closes the dialog without a word.
      done(QDialog::Rejected);
      return;
    case KeywordOkEnd::FormatError:
    case KeywordOkEnd::TooLong: {
      // The message text comes from the engine as UTF-8. The dialog stays open so the user can
      // correct the keyword.
      const std::string_view text = KeywordOkMessage(result.end);
      window_.Messages().Warning(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      return;
    }
    case KeywordOkEnd::AllRows:
      break;
  }
  // The glyph follows the keyword state after ApplyKeywordRows, showing when any keyword is
  // enabled.
  window_.SetKeywordGlyph(AnyKeywordEnabled(state.Keywords));
  // OK also ends as Rejected, and the click plays after the dialog closes, in the same way as in
  // the filter dialog.
  done(QDialog::Rejected);
  window_.PlayClick();
}

void Tf_keywords::Button_CancelClick() {
  // The click plays before the dialog closes.
  window_.PlayClick();
  reject();
}

}  // namespace kestrin
