#pragma once

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <exception>
#include <functional>

// Where the call chain of a throw can be known: Linux with libstdc++, and not
// under a sanitizer, which takes over the throw itself.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KOVRIN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVRIN_SANITIZED 1
#endif
#if defined(__linux__) && defined(__GLIBCXX__) && !defined(KOVRIN_SANITIZED)
#define KOVRIN_THROW_TRACE 1
#endif

namespace kovrin {

// While it lives, every throw on the thread that made it notes its call chain
// for lastThrowCallChain(); throws on other threads, and before and after,
// pass untouched (a chain costs a walk of the stack, and Qt, the office
// plugin and the tests throw too).
class ThrowTracing {
 public:
  ThrowTracing();
  ~ThrowTracing();
  ThrowTracing(const ThrowTracing&) = delete;
  ThrowTracing& operator=(const ThrowTracing&) = delete;

 private:
  bool m_before;
};

// The application object with the last-resort handler around every event: an
// exception that no handler caught is shown in a "Program Error" box with its
// call chain, appended to "ErrorLog.htm" in the current folder, and the
// program ends with exit code 1.
class ErrorHandlerApp : public QApplication {
  Q_OBJECT
 public:
  ErrorHandlerApp(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* e) override;

 private:
  // The handler catches on this thread only.
  ThrowTracing m_tracing;
};

// The error line(s) for an exception, e.g.
// "Error BASE/3  Language variable not found: LANG:GetLangVar".
QString describeException(std::exception_ptr e);

// The call chain of the last exception thrown on this thread while a
// ThrowTracing lived on it, innermost call first; empty where the platform
// cannot tell.
QStringList lastThrowCallChain();

// From inside a catch block: shows and logs the exception being handled and
// ends the program. context names where it was caught (may be empty).
void reportCurrentException(const QString& context = QString());

// Shows the box, appends the log entry and ends the program.
void PROGRAMERROR(const QString& description, const QStringList& callChain);

// Appends one entry to the error log (created with its header when missing);
// false when the file cannot be written.
bool appendErrorLog(const QString& path, const QDateTime& when, const QString& description,
                    const QStringList& callChain);

// How the handler ends the process: at once, without running anything else
// (std::_Exit). Tests replace it; nullptr restores the default.
void setErrorExit(std::function<void(int)> exitFn);

}  // namespace kovrin
