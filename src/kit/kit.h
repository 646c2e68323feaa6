#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

// The small window-kit layer: every box, input box, file dialog and shell
// "open" of the program goes through here, so that tests can script them.
namespace kovrin::kit {

enum class Icon { Stop, Exclamation, Question, Information };
enum class Buttons { Ok, YesNo };

struct Filter {
  QString name;     // shown text, e.g. "dBase-Database (*.dbf)"
  QString pattern;  // e.g. "*.dbf"
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns true for OK or Yes.
  virtual bool messageBox(Icon icon, Buttons buttons, const QString& text, const QString& title,
                          bool systemModal) = 0;
  // OK gives the text as typed; Cancel, Escape or closing gives the empty text.
  virtual QString inputBox(const QString& prompt, const QString& title, const QString& initial) = 0;
  // An input box that opens empty and does not show what is typed; by
  // default the plain input box (a scripted one records it as an input).
  virtual QString passwordBox(const QString& prompt, const QString& title) {
    return inputBox(prompt, title, QString());
  }
  // Only an existing file can be chosen; the empty text on cancel.
  virtual QString openFile(const QList<Filter>& filters, const QString& title,
                           const QString& startFolder) = 0;
  // A file that does not exist may be named; nothing is asked for an existing one.
  virtual QString saveFile(const QList<Filter>& filters, const QString& title,
                           const QString& startFolder) = 0;
  // Opens a file with its associated program, or a URL (mailto:) with its handler.
  virtual bool shellOpen(const QString& pathOrUrl) = 0;
};

// The backend in force: the real Qt one unless a test installed another.
Backend& backend();
// Installs a backend (not owned); nullptr restores the real one.
void setBackend(Backend* b);

// Conveniences in the shape the handlers use them. Titles are passed whole
// ("Kovrin - Error").
void msgStop(const QString& text, const QString& title, bool systemModal = false);
void msgExclamation(const QString& text, const QString& title);
void msgInfo(const QString& text, const QString& title);
bool msgYesNo(const QString& text, const QString& title);
QString inputBox(const QString& prompt, const QString& title, const QString& initial);
QString passwordBox(const QString& prompt, const QString& title);
QString getFile(const QList<Filter>& filters, const QString& title, const QString& startFolder);
// Like the Windows save dialog, a chosen file moves the process's current
// folder to the file's folder.
QString putFile(const QList<Filter>& filters, const QString& title, const QString& startFolder);
bool shellOpen(const QString& pathOrUrl);

// A menu caption shown as written: "&" is not taken as a shortcut marker.
QString menuText(const QString& caption);

// Windows and their controls by their fixed names (the objectName).
void registerWindow(QWidget* w);  // by w->objectName(); removed again when w is destroyed
QWidget* window(const QString& name);
template <class T = QWidget>
T* control(const QString& windowName, const QString& controlName) {
  QWidget* w = window(windowName);
  if (!w) return nullptr;
  if (w->objectName() == controlName) return qobject_cast<T*>(w);
  return w->findChild<T*>(controlName);
}
template <class T = QObject>
T* object(const QString& windowName, const QString& name) {
  QWidget* w = window(windowName);
  return w ? w->findChild<T*>(name) : nullptr;
}

// Scripted backend for tests: records every call and answers from a queue.
// An empty queue answers OK/Yes for boxes and cancel (empty text) otherwise.
class Scripted : public Backend {
 public:
  enum class Kind { Box, Input, OpenFile, SaveFile, ShellOpen };
  struct Call {
    Kind kind;
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    bool systemModal = false;
    QString text;  // box text, input prompt, or path for ShellOpen
    QString title;
    QString initial;  // input initial text, dialog start folder
    QList<Filter> filters;
  };
  using Answer = std::variant<bool, QString>;

  Scripted();
  ~Scripted() override;  // restores the real backend

  void answerYes() { m_answers.push_back(true); }
  void answerNo() { m_answers.push_back(false); }
  void answerText(const QString& t) { m_answers.push_back(t); }  // input boxes and file dialogs
  void answerCancel() { m_answers.push_back(QString()); }

  const std::vector<Call>& calls() const { return m_calls; }
  std::vector<Call> boxes() const;  // the Box calls only
  void clear() {
    m_calls.clear();
    m_answers.clear();
  }
  bool shellOpenResult = true;

  bool messageBox(Icon icon, Buttons buttons, const QString& text, const QString& title,
                  bool systemModal) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& initial) override;
  QString openFile(const QList<Filter>& filters, const QString& title,
                   const QString& startFolder) override;
  QString saveFile(const QList<Filter>& filters, const QString& title,
                   const QString& startFolder) override;
  bool shellOpen(const QString& pathOrUrl) override;

 private:
  QString nextText();
  std::vector<Call> m_calls;
  std::deque<Answer> m_answers;
};

}  // namespace kovrin::kit
