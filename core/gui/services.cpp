/*
 * Implements the desktop services over Qt. Message boxes run modally above whatever modal window
 * is on top. A click sound stays silent without audio output, and programs are launched detached.
 * FindTextEditor first asks xdg-mime for the default text/plain application, reads that desktop
 * entry's Exec line and expands it for the file. It then falls back to a fixed list of editor
 * names searched on the PATH. DesktopLookup's functions are plain members, so the search can run
 * without the real environment.
 */
#include "gui/services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>

#include "engine/desktop_entry.h"

namespace kestrin {

namespace {

// The active modal dialog (or box) when there is one: a box under a dialog
// that stays on top would be hidden and unreachable.
QWidget* BoxParent(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  // A modal widget that is not visible is passed over in favour of the given window.
  return modal && modal->isVisible() ? modal : window;
}

int RunBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons, QWidget* window) {
  QWidget* parent = BoxParent(window);
  QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
  // Above a parent that stays on top, the box has to as well.
  if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // A short text gives a narrow box whose title bar cuts the caption: keep
  // room for the caption (title fonts are often bold) and the frame's icon
  // and buttons.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle());
  // With a title font 16 pixels high this reserves 4 * 16 * 2 = 128 pixels beside the caption
  // width.
  const int buttonsWidth = 4 * QFontMetrics(titleFont).height() * 2;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A zero-height spacer in a new last row spanning every column sets the box's minimum width;
    // it is added only when the box's layout is a QGridLayout.
    grid->addItem(new QSpacerItem(captionWidth + buttonsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box.exec();
}

}  // namespace

void QtMessageService::Show(Icon icon, const QString& text) {
  // Any icon other than the three named ones shows no icon.
  QMessageBox::Icon qicon = icon == Icon::Warning       ? QMessageBox::Warning
                            : icon == Icon::Error       ? QMessageBox::Critical
                            : icon == Icon::Information ? QMessageBox::Information
                                                        : QMessageBox::NoIcon;
  RunBox(qicon, text, QMessageBox::Ok, window_);
}

bool QtMessageService::AskYesNo(const QString& text) {
  // Any result other than Yes, closing the box included, counts as No.
  return RunBox(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, window_) == QMessageBox::Yes;
}

class SoundClickService::Impl {
 public:
  QSoundEffect effect;
  bool usable = false;
};

SoundClickService::SoundClickService() : impl_(new Impl) {
  // Silent where the machine has no audio output at all.
  impl_->usable = !QMediaDevices::audioOutputs().isEmpty();
  if (impl_->usable) {
    impl_->effect.setSource(QUrl(QStringLiteral("qrc:/sounds/IDB_NIMClick.wav")));
    impl_->effect.setVolume(0.6f);
  }
}

SoundClickService::~SoundClickService() { delete impl_; }

void SoundClickService::PlayClick() {
  if (impl_->usable) impl_->effect.play();  // asynchronous; failures are ignored
}

bool ProcessLauncherService::Launch(const QString& program, const QStringList& arguments) {
  // Returns whether the process started; it is not tracked afterwards.
  return QProcess::startDetached(program, arguments);
}

std::optional<LaunchCommand> LauncherService::TextEditorFor(const QString& file) {
  return FindTextEditor(file, DesktopLookup::FromEnvironment());
}

DesktopLookup DesktopLookup::FromEnvironment() {
  DesktopLookup lookup;
  lookup.findExecutable = [](const QString& name) {
    // An absolute path is accepted only if it names an executable file; a bare name is searched
    // with QStandardPaths::findExecutable.
    if (QFileInfo(name).isAbsolute()) {
      const QFileInfo info(name);
      return info.isFile() && info.isExecutable() ? name : QString();
    }
    return QStandardPaths::findExecutable(name);
  };
  lookup.defaultTextApp = [find = lookup.findExecutable] {
    const QString xdgMime = find(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return QString();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    // After 3 seconds the query is killed, given up to a further second to end, and treated as
    // having no answer.
    if (!query.waitForFinished(3000)) {
      query.kill();
      query.waitForFinished(1000);
      return QString();
    }
    // The first line of the output, trimmed, is taken as the desktop id.
    return QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
  };
  lookup.dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  return lookup;
}

namespace {

// The desktop entry file of an id: "applications/<id>", or for "vendor-app.desktop"
// also "applications/vendor/app.desktop".
QString DesktopEntryPath(const QString& id, const QStringList& dataDirs) {
  QStringList relative{id};
  const int dash = id.indexOf(QLatin1Char('-'));
  // Only the first dash splits: "org-gnome-x.desktop" also tries "org/gnome-x.desktop"; a dash at
  // position 0 adds no second form.
  if (dash > 0) relative << id.left(dash) + QLatin1Char('/') + id.mid(dash + 1);
  // Data directories are tried in order and the first existing file wins, each trying the plain id
  // before the split form.
  for (const QString& dir : dataDirs) {
    for (const QString& rel : relative) {
      const QString path = QDir(dir).filePath(QStringLiteral("applications/") + rel);
      if (QFileInfo(path).isFile()) return path;
    }
  }
  return {};
}

std::optional<LaunchCommand> EditorOfDesktopEntry(const QString& file, const DesktopLookup& lookup) {
  const QString id = lookup.defaultTextApp ? lookup.defaultTextApp() : QString();
  // Only a plain ".desktop" id with no directory part is looked up.
  if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/'))) return std::nullopt;
  const QString path = DesktopEntryPath(id, lookup.dataDirs);
  QFile entry(path);
  if (path.isEmpty() || !entry.open(QIODevice::ReadOnly)) return std::nullopt;
  // At most 1 MiB of the entry is read.
  const QByteArray bytes = entry.read(1 << 20);
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const std::optional<std::string> exec = DesktopEntryValue(text, "Exec");
  if (!exec) return std::nullopt;
  DesktopExecFields fields;
  fields.file = file.toStdString();
  fields.name = DesktopEntryValue(text, "Name").value_or("");
  fields.icon = DesktopEntryValue(text, "Icon").value_or("");
  fields.location = path.toStdString();
  const std::optional<std::vector<std::string>> args = ExpandDesktopExec(*exec, fields);
  if (!args) return std::nullopt;
  LaunchCommand command;
  command.program = lookup.findExecutable(QString::fromStdString(args->front()));
  // The expanded program must resolve to an executable, else this entry is given up and the
  // fallback list is tried.
  if (command.program.isEmpty()) return std::nullopt;
  for (std::size_t i = 1; i < args->size(); ++i) command.arguments << QString::fromStdString((*args)[i]);
  return command;
}

}  // namespace

std::optional<LaunchCommand> FindTextEditor(const QString& file, const DesktopLookup& lookup) {
  if (std::optional<LaunchCommand> command = EditorOfDesktopEntry(file, lookup)) return command;
  // The first name found wins and is given the file as its only argument.
  for (const char* name : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma", "xed", "featherpad",
                           "geany", "leafpad"}) {
    const QString program = lookup.findExecutable(QString::fromLatin1(name));
    if (!program.isEmpty()) return LaunchCommand{program, {file}};
  }
  return std::nullopt;
}

}  // namespace kestrin
