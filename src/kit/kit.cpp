/*
 * Routes every message box, text prompt, file dialog and shell open through one Backend, chosen by
 * backend(): a test's installed backend if set, else a Qt one made on first use. The free
 * functions fix the icon and buttons for each kind of box and forward the call. Scripted installs
 * itself when constructed, records each call and answers from a queue. registerWindow and window
 * keep widgets by objectName in a table of guarded pointers, so a destroyed window reads back as
 * null.
 */
#include "kit/kit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace kovrin::kit {

namespace {

// Builds Qt's filter text, with entries joined by ";;". A name that already contains its pattern
// is used alone: {"Text", "*.txt"} gives "Text (*.txt)", while {"dBase-Database (*.dbf)", "*.dbf"}
// stays as it is.
QString filterString(const QList<Filter>& filters) {
  QStringList parts;
  for (const Filter& f : filters) {
    parts << (f.name.contains(f.pattern) ? f.name : f.name + " (" + f.pattern + ")");
  }
  return parts.join(QStringLiteral(";;"));
}

// Null when the program has no active window, and then the dialogs open without a parent.
QWidget* dialogParent() {
  return QApplication::activeWindow();
}

// The kit's own input box. Its buttons stay English in every language, as
// the kit's other built-in texts; the message boxes and file dialogs are the
// system's and speak its language.
QString askText(const QString& prompt, const QString& title, const QString& initial,
                QLineEdit::EchoMode mode) {
  QInputDialog d(dialogParent());
  d.setWindowTitle(title);
  d.setLabelText(prompt);
  d.setTextEchoMode(mode);
  d.setTextValue(initial);
  d.setOkButtonText(QStringLiteral("OK"));
  d.setCancelButtonText(QStringLiteral("Cancel"));
  // OK with an empty field and Cancel both give the empty text, so callers cannot tell them apart.
  return d.exec() == QDialog::Accepted ? d.textValue() : QString();
}

class QtBackend : public Backend {
 public:
  bool messageBox(Icon icon, Buttons buttons, const QString& text, const QString& title,
                  bool systemModal) override {
    QMessageBox box(dialogParent());
    switch (icon) {
      case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
      case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
      case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
      case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    box.setWindowTitle(title);
    box.setText(text);
    if (buttons == Buttons::YesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
    }
    if (systemModal) {
      box.setWindowModality(Qt::ApplicationModal);
      box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    const int r = box.exec();
    // Only OK or Yes count as true; No or any other result is false.
    return r == QMessageBox::Ok || r == QMessageBox::Yes;
  }

  QString inputBox(const QString& prompt, const QString& title, const QString& initial) override {
    return askText(prompt, title, initial, QLineEdit::Normal);
  }
  QString passwordBox(const QString& prompt, const QString& title) override {
    return askText(prompt, title, QString(), QLineEdit::Password);
  }

  QString openFile(const QList<Filter>& filters, const QString& title,
                   const QString& startFolder) override {
    return QFileDialog::getOpenFileName(dialogParent(), title, startFolder, filterString(filters));
  }

  QString saveFile(const QList<Filter>& filters, const QString& title,
                   const QString& startFolder) override {
    return QFileDialog::getSaveFileName(dialogParent(), title, startFolder, filterString(filters),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
  }

  bool shellOpen(const QString& pathOrUrl) override {
    // Text with a colon that is not an existing path is taken as a URL, such as a mailto: link. An
    // existing Windows path like C:\data\x.dbf also contains a colon, but it is opened as a local
    // file.
    const QUrl url = pathOrUrl.contains(QStringLiteral(":")) && !QFileInfo::exists(pathOrUrl)
                         ? QUrl(pathOrUrl)
                         : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
  }
};

QtBackend& realBackend() {
  static QtBackend b;
  return b;
}

// The installed backend, not owned; null means the Qt one.
Backend* g_backend = nullptr;

QHash<QString, QPointer<QWidget>>& windows() {
  // Entries are never removed; a destroyed widget leaves its entry behind with a null guarded
  // pointer.
  static QHash<QString, QPointer<QWidget>> w;
  return w;
}

}  // namespace

Backend& backend() {
  return g_backend ? *g_backend : realBackend();
}
void setBackend(Backend* b) {
  g_backend = b;
}

void msgStop(const QString& text, const QString& title, bool systemModal) {
  backend().messageBox(Icon::Stop, Buttons::Ok, text, title, systemModal);
}
void msgExclamation(const QString& text, const QString& title) {
  backend().messageBox(Icon::Exclamation, Buttons::Ok, text, title, false);
}
void msgInfo(const QString& text, const QString& title) {
  backend().messageBox(Icon::Information, Buttons::Ok, text, title, false);
}
bool msgYesNo(const QString& text, const QString& title) {
  return backend().messageBox(Icon::Question, Buttons::YesNo, text, title, false);
}
QString inputBox(const QString& prompt, const QString& title, const QString& initial) {
  return backend().inputBox(prompt, title, initial);
}
QString passwordBox(const QString& prompt, const QString& title) {
  return backend().passwordBox(prompt, title);
}
QString getFile(const QList<Filter>& filters, const QString& title, const QString& startFolder) {
  return backend().openFile(filters, title, startFolder);
}
QString putFile(const QList<Filter>& filters, const QString& title, const QString& startFolder) {
  const QString path = backend().saveFile(filters, title, startFolder);
  // Cancel gives the empty path and leaves the current folder as it is. A relative path is made
  // absolute against the current folder first.
  if (!path.isEmpty()) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) QDir::setCurrent(folder);
  }
  return path;
}
bool shellOpen(const QString& pathOrUrl) {
  return backend().shellOpen(pathOrUrl);
}

QString menuText(const QString& caption) {
  QString t = caption;
  // "Save & Exit" becomes "Save && Exit", which a menu shows with one literal ampersand.
  return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void registerWindow(QWidget* w) {
  if (!w) return;
  // Null is ignored. A second window with the same objectName replaces the first in the table.
  windows().insert(w->objectName(), w);
}

QWidget* window(const QString& name) {
  auto it = windows().find(name);
  // Null both for an unknown name and for a window destroyed since it was registered.
  return it == windows().end() ? nullptr : it->data();
}

// ---- Scripted ------------------------------------------------------------

Scripted::Scripted() {
  // The newest Scripted wins. The destructor removes it only while it is still installed, so
  // destroying an older one leaves a newer one in place.
  setBackend(this);
}
Scripted::~Scripted() {
  if (g_backend == this) setBackend(nullptr);
}

std::vector<Scripted::Call> Scripted::boxes() const {
  std::vector<Call> out;
  for (const Call& c : m_calls)
    if (c.kind == Kind::Box) out.push_back(c);
  return out;
}

QString Scripted::nextText() {
  if (m_answers.empty()) return {};
  Answer a = m_answers.front();
  m_answers.pop_front();
  // A queued bool is consumed here too and gives the empty text, the same as a cancel.
  if (auto* s = std::get_if<QString>(&a)) return *s;
  return {};
}

bool Scripted::messageBox(Icon icon, Buttons buttons, const QString& text, const QString& title,
                          bool systemModal) {
  Call c{Kind::Box, icon, buttons, systemModal, text, title, {}, {}};
  m_calls.push_back(c);
  // With no answer queued, a box answers OK or Yes; a queued text is consumed and also answers
  // true.
  if (m_answers.empty()) return true;
  Answer a = m_answers.front();
  m_answers.pop_front();
  if (auto* b = std::get_if<bool>(&a)) return *b;
  return true;
}

QString Scripted::inputBox(const QString& prompt, const QString& title, const QString& initial) {
  // passwordBox is not overridden, so it arrives here through Backend's default with an empty
  // initial text and is recorded as an Input.
  m_calls.push_back(
      Call{Kind::Input, Icon::Information, Buttons::Ok, false, prompt, title, initial, {}});
  return nextText();
}

QString Scripted::openFile(const QList<Filter>& filters, const QString& title,
                           const QString& startFolder) {
  m_calls.push_back(
      Call{Kind::OpenFile, Icon::Information, Buttons::Ok, false, {}, title, startFolder, filters});
  return nextText();
}

QString Scripted::saveFile(const QList<Filter>& filters, const QString& title,
                           const QString& startFolder) {
  m_calls.push_back(
      Call{Kind::SaveFile, Icon::Information, Buttons::Ok, false, {}, title, startFolder, filters});
  return nextText();
}

bool Scripted::shellOpen(const QString& pathOrUrl) {
  m_calls.push_back(
      Call{Kind::ShellOpen, Icon::Information, Buttons::Ok, false, pathOrUrl, {}, {}, {}});
  // Consumes no queued answer; the result is taken from the shellOpenResult field.
  return shellOpenResult;
}

}  // namespace kovrin::kit
