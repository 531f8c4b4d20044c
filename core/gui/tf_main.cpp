/*
 * Builds the main window and provides the helpers that its other concerns share. The constructor
 * chooses an injected or an owned service for each slot and routes every message box through a
 * MessageGate. It then lays out the send panel (a three-tab option strip above the send pane) and
 * the receive panel side by side in a splitter, and only then registers the window with the
 * transport as its host. BuildLayout calls the page, receive-view, menu and command builders only
 * after the panes and status bar exist. The shared helpers create actions by name on first use,
 * attach resource icons when they exist, and filter block sizes before sending.
 */
#include "gui/tf_main.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include "gui/caption_panel.h"
#include "gui/status_panels.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {

// The panes ask for "宋体", 12 pixels high; where it is not installed the
// first installed CJK family stands in for it.
QFont PaneFont() {
  // The family is chosen once per process, by a function-local static with a lambda initialiser,
  // so fonts installed later are not picked up.
  static const QString family = [] {
    const QStringList wanted = {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei Mono"), QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("AR PL UMing CN")};
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : wanted) {
      // Installed family names are compared without regard to case, and the first hit in the
      // preference order wins.
      if (installed.contains(name, Qt::CaseInsensitive)) return name;
    }
    // When no preferred family is installed, the fallback is the first installed family, in
    // database order, that supports Simplified Chinese.
    for (const QString& name : installed) {
      if (QFontDatabase::writingSystems(name).contains(QFontDatabase::SimplifiedChinese)) return name;
    }
    // When no CJK family exists at all, the font still asks for "宋体" and Qt's font matching picks
    // a substitute.
    return QStringLiteral("宋体");
  }();
  QFont font(family);
  font.setPixelSize(12);
  // The TypeWriter hint steers that substitution towards a fixed-width face.
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

namespace {

// With the default Base role the Window role gets the same colour, so an edit's text area and its
// frame both take it. Auto-fill makes the widget paint that background itself.
void ColourWidget(QWidget* widget, const QColor& colour, QPalette::ColorRole role = QPalette::Base) {
  QPalette pal = widget->palette();
  pal.setColor(role, colour);
  if (role == QPalette::Base) pal.setColor(QPalette::Window, colour);
  widget->setPalette(pal);
  widget->setAutoFillBackground(true);
}

}  // namespace

Tf_main::Tf_main(const BuildProfile& profile, Transport* transport, WindowServices services, QWidget* parent)
    : QMainWindow(parent), profile_(profile), transport_(transport) {
  setObjectName(QStringLiteral("Tf_main"));
  // Each null service gets an owned default, kept alive by its unique_ptr for as long as the
  // window lives.
  if (!services.messages) ownMessages_ = std::make_unique<QtMessageService>(this);
  if (!services.click) ownClick_ = std::make_unique<SoundClickService>();
  if (!services.launcher) ownLauncher_ = std::make_unique<ProcessLauncherService>();
  // The gate wraps either the injected message service or the owned one, which exists by now.
  // messages_ then points at the gate, so no box bypasses it.
  gate_ = std::make_unique<MessageGate>(services.messages ? *services.messages : *ownMessages_);
  messages_ = gate_.get();
  click_ = services.click ? services.click : ownClick_.get();
  launcher_ = services.launcher ? services.launcher : ownLauncher_.get();

  setWindowTitle(profile_.caption);
  BuildLayout();
  // The transport learns of its host only after every widget of the layout exists.
  if (transport_) transport_->SetHost(this);
}

Tf_main::~Tf_main() = default;

void Tf_main::BuildLayout() {
  resize(1024, 700);

  ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(32, 32));
  // The tool bar is fixed at 40 pixels: 32-pixel icons and 8 pixels of room.
  ToolBar1->setFixedHeight(36 + 4);
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  // Send panel: option pages on top, the send pane below.
  Pa_Send = new CaptionPanel(QStringLiteral("  发送报文"));
  Pa_Send->setObjectName(QStringLiteral("Pa_Send"));
  Page_Send = new QTabWidget(Pa_Send);
  Page_Send->setObjectName(QStringLiteral("Page_Send"));
  // The option tabs keep a fixed height of 129 pixels, and the send pane, added with stretch 1,
  // takes all the remaining height.
  Page_Send->setFixedHeight(129);
  Page_SendSetup = new QWidget;
  Page_SendSetup->setObjectName(QStringLiteral("Page_SendSetup"));
  Page_Code = new QWidget;
  Page_Code->setObjectName(QStringLiteral("Page_Code"));
  Page_Verify = new QWidget;
  Page_Verify->setObjectName(QStringLiteral("Page_Verify"));
  // Pages are coloured through the Window role only, because they have no Base area.
  for (QWidget* page : {Page_SendSetup, Page_Code, Page_Verify}) ColourWidget(page, profile_.paneColor, QPalette::Window);
  Page_Send->addTab(Page_SendSetup, QStringLiteral("发送设置"));
  Page_Send->addTab(Page_Code, QStringLiteral("编码方式"));
  Page_Send->addTab(Page_Verify, QStringLiteral("添加校验"));
  BuildSendSetupPage(Page_SendSetup);
  BuildCodePage(Page_Code);
  BuildVerifyPage(Page_Verify);
  Page_Send->setCurrentIndex(profile_.firstSendTab);
  Pa_Send->AddContent(Page_Send);

  RichEdit_Send = new TSRichEdit(Pa_Send);
  RichEdit_Send->setObjectName(QStringLiteral("RichEdit_Send"));
  Pa_Send->AddContent(RichEdit_Send, 1);

  Pa_recv = new CaptionPanel(QStringLiteral("  接收报文"));
  Pa_recv->setObjectName(QStringLiteral("Pa_recv"));
  RichEdit_Recv = new TSRichEdit(Pa_recv);
  RichEdit_Recv->setObjectName(QStringLiteral("RichEdit_Recv"));
  RichEdit_Recv->SetMaxLength(1024);
  Pa_recv->AddContent(RichEdit_Recv, 1);

  const QFont font = PaneFont();
  for (TSRichEdit* pane : {RichEdit_Send, RichEdit_Recv}) {
    pane->setFont(font);
    ColourWidget(pane, profile_.paneColor);
  }
  // An invalid colour, as a default-constructed QColor is, leaves the palette's own text colour in
  // place.
  if (profile_.recvTextColor.isValid()) {
    QPalette pal = RichEdit_Recv->palette();
    pal.setColor(QPalette::Text, profile_.recvTextColor);
    RichEdit_Recv->setPalette(pal);
  }

  SeSkinSplitter1 = new QSplitter(Qt::Horizontal, this);
  SeSkinSplitter1->setObjectName(QStringLiteral("SeSkinSplitter1"));
  SeSkinSplitter1->setHandleWidth(3);
  SeSkinSplitter1->setChildrenCollapsible(false);
  SeSkinSplitter1->addWidget(Pa_Send);
  SeSkinSplitter1->addWidget(Pa_recv);
  // The send panel keeps its width while the receive panel takes any extra width. The two start at
  // 321 and 700 pixels, and neither can be collapsed to nothing.
  SeSkinSplitter1->setStretchFactor(0, 0);
  SeSkinSplitter1->setStretchFactor(1, 1);
  SeSkinSplitter1->setSizes({321, 700});
  setCentralWidget(SeSkinSplitter1);

  StatusBar1 = new StatusPanels(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(StatusBar1);
  // Panel 2 shows the send and receive codings as "send,receive".
  StatusBar1->SetPanelText(2, QStringLiteral("HEX,HEX"));
  StatusBar1->SetPanelText(4, QStringLiteral("Kestrin 工业通讯调试工具系列"));

  // These builders run last because they use the panes, the splitter and StatusBar1 created above.
  BuildRecvView();
  BuildMenusAndToolBar();
  ConnectDialogCommands();
  ConnectFileCommands();
  ConnectToolCommands();
}

// Returns the same action for a repeated name. The action is parented to the window, which deletes
// it, and actions_ only holds non-owning pointers.
QAction* Tf_main::Act(const QString& name) {
  auto it = actions_.find(name);
  if (it != actions_.end()) return it.value();
  auto* action = new QAction(this);
  action->setObjectName(name);
  actions_.insert(name, action);
  return action;
}

void Tf_main::SetGlyph(QAction* action, const QString& glyph) {
  action->setProperty("glyph", glyph);
  const QString path = QStringLiteral(":/icons/%1.svg").arg(glyph);
  // A missing resource gives an empty icon instead of a broken one. The glyph property is kept
  // either way.
  action->setIcon(QFile::exists(path) ? QIcon(path) : QIcon());
}

void Tf_main::SetMenuImage(QAction* action, int index) {
  action->setProperty("imageIndex", index);
  // The index is zero-padded to two digits, so 7 becomes ":/images/07.svg", while 123 stays "123".
  const QString path = QStringLiteral(":/images/%1.svg").arg(index, 2, 10, QLatin1Char('0'));
  action->setIcon(QFile::exists(path) ? QIcon(path) : QIcon());
}

void Tf_main::PlayClick() { click_->PlayClick(); }

void Tf_main::SendBytes(const std::uint8_t* bytes, int count) {
  // Blocks of 0 bytes, negative counts and anything above kMaxBlock are dropped without a message.
  if (count > kMaxBlock || count <= 0) return;
  if (transport_) transport_->SendBytes(bytes, count);
}

void Tf_main::SetSettingsStatusText(const QString& text) { StatusBar1->SetPanelText(0, text); }

void Tf_main::SetWindowCaption(const QString& caption) { setWindowTitle(caption); }

// The send button and the menu command share one enabled state.
void Tf_main::SetSendCommandsEnabled(bool enabled) {
  Act(QStringLiteral("Button_Send"))->setEnabled(enabled);
  Act(QStringLiteral("N_Send"))->setEnabled(enabled);
}

std::pair<int, int> Tf_main::SelectedLineRange() const {
  const int first = RichEdit_Send->CaretLine();
  const int breaks = static_cast<int>(RichEdit_Send->SelectedTextCrLf().count(QStringLiteral("\r\n")));
  return {first, first + (breaks == 0 ? 1 : breaks) - 1};
}

}  // namespace kestrin
