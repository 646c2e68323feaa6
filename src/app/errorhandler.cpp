/*
 * Catches exceptions that escape Qt's event dispatch and turns each one into a description. On
 * Linux with libstdc++, and not under a sanitizer, the description also carries the call chain of
 * the throw. It shows that text in a stop box, appends it as HTML to ErrorLog.htm and ends the
 * process. The chain comes from an interposed __cxa_throw that saves a backtrace into thread-local
 * storage, but only while a ThrowTracing object lives on that thread. notify wraps every event,
 * reportCurrentException describes the active exception, and PROGRAMERROR logs it, shows it and
 * exits through the replaceable exit function.
 */
#include "app/errorhandler.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <cstdlib>
#include <typeinfo>

#include "app/appstate.h"
#include "i18n/lang.h"
#include "kit/kit.h"

// Type names readable wherever the C++ run time can demangle, traced or not.
#if __has_include(<cxxabi.h>)
#define KOVRIN_DEMANGLE 1
#include <cxxabi.h>
#endif
#ifdef KOVRIN_THROW_TRACE
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace kovrin {

namespace {

// A function-local static, so the hook exists before any handler runs whatever the order of static
// initialisation; an empty function means the default exit.
std::function<void(int)>& errorExit() {
  static std::function<void(int)> fn;
  return fn;
}

// Runs the hook from setErrorExit when one is set, and returns if the hook returns; otherwise
// _Exit ends the process without destructors or atexit handlers.
void endNow(int code) {
  if (errorExit()) {
    errorExit()(code);
    return;
  }
  std::_Exit(code);
}

// The box lists at most this many frames; the log keeps the whole chain.
constexpr int kMaxChainInBox = 16;

#ifdef KOVRIN_THROW_TRACE
constexpr int kMaxFrames = 48;
// One saved backtrace: the frame addresses and how many of the kMaxFrames slots were filled.
struct ThrowTrace {
  void* frames[kMaxFrames];
  int count;
};
// Thread-local, so a throw on one thread never overwrites another thread's chain; t_tracing is the
// switch that ThrowTracing sets.
thread_local ThrowTrace t_lastThrow{};
thread_local bool t_tracing = false;
#endif

#ifdef KOVRIN_DEMANGLE
// Any failed demangle yields the mangled text; the run time allocates the demangled buffer with
// malloc, so it is freed here after copying.
QString demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || !d) return QString::fromLatin1(mangled);
  QString s = QString::fromLatin1(d);
  std::free(d);
  return s;
}
#endif

#ifdef KOVRIN_THROW_TRACE
// "path(mangled+0x1f) [0x55...]" as "name+0x1f (file)".
QString frameLine(const char* symbol) {
  // For "/lib/libx.so(_ZN1a1bEv+0x1f) [0x4]", file is "libx.so", inner is "_ZN1a1bEv+0x1f", name
  // is the part before the last '+', and offset is "+0x1f". A line without parentheses comes back
  // unchanged.
  const QString s = QString::fromLocal8Bit(symbol);
  const int open = s.indexOf(QLatin1Char('('));
  const int close = s.indexOf(QLatin1Char(')'), open + 1);
  if (open < 0 || close < 0) return s;
  const QString file = s.left(open).section(QLatin1Char('/'), -1);
  const QString inner = s.mid(open + 1, close - open - 1);
  const int plus = inner.lastIndexOf(QLatin1Char('+'));
  const QString name = plus < 0 ? inner : inner.left(plus);
  const QString offset = plus < 0 ? QString() : inner.mid(plus);
  const QString shown =
      name.isEmpty() ? QStringLiteral("??") : demangle(name.toLatin1().constData());
  return shown + offset + QStringLiteral(" (") + file + QLatin1Char(')');
}
#endif

QString typeName(const std::type_info& t) {
#ifdef KOVRIN_DEMANGLE
  return demangle(t.name());
#else
  return QString::fromLatin1(t.name());
#endif
}

// Escapes markup characters, drops carriage returns and turns each newline into a line break.
// Every non-ASCII character becomes a numeric reference, e.g. 'é' becomes "&#233;", so the result
// is pure ASCII.
QString htmlEscaped(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '<':
        out += QStringLiteral("&lt;");
        break;
      case '>':
        out += QStringLiteral("&gt;");
        break;
      case '&':
        out += QStringLiteral("&amp;");
        break;
      case '"':
        out += QStringLiteral("&quot;");
        break;
      case '\r':
        break;
      case '\n':
        out += QStringLiteral("<br>\n");
        break;
      default:
        // Plain ASCII in the file, whatever the code page of its reader.
        if (c.unicode() < 0x80)
          out += c;
        else
          out += QStringLiteral("&#%1;").arg(c.unicode());
    }
  }
  return out;
}

// The event type is named by its enum key when Qt's meta enum knows it, otherwise by its number.
// The receiver is named by its class and, when set, its object name, e.g. "Event: Timer to
// QTimer".
QString eventContext(QObject* receiver, QEvent* e) {
  const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
  const char* type = types.valueToKey(e->type());
  QString who = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
  if (receiver && !receiver->objectName().isEmpty())
    who += QStringLiteral(" \"") + receiver->objectName() + QLatin1Char('"');
  return QStringLiteral("Event: ") +
         (type ? QString::fromLatin1(type) : QString::number(int(e->type()))) +
         QStringLiteral(" to ") + who;
}

// Set while the error box is open, so an error raised in that box's own event loop is logged but
// opens no second box.
bool g_reporting = false;

}  // namespace

#ifdef KOVRIN_THROW_TRACE
// A throw where the last-resort handler can catch it notes where it came from,
// so that the handler can show the call chain of the throw, which is long gone
// when it catches. No attribute here: <cxxabi.h> declares it noreturn first.
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  // Records only while a ThrowTracing is live on this thread; frame 0 of the saved chain is this
  // function.
  if (t_tracing) t_lastThrow.count = backtrace(t_lastThrow.frames, kMaxFrames);
  using Throw = void (*)(void*, std::type_info*, void (*)(void*));
  // Looks up the run time's own __cxa_throw once; if it cannot be found the throw cannot go on, so
  // the process aborts.
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!real) std::abort();
  real(object, type, destructor);
  __builtin_unreachable();
}
#endif

ThrowTracing::ThrowTracing() {
#ifdef KOVRIN_THROW_TRACE
  // Saves the enclosing state so that nested objects restore it in reverse order.
  m_before = t_tracing;
  // The first backtrace() loads libgcc, which allocates: done here, not in
  // the throw of a std::bad_alloc.
  void* frame[1];
  // Warms up backtrace before tracing is switched on.
  backtrace(frame, 1);
  t_tracing = true;
#else
  m_before = false;
#endif
}

ThrowTracing::~ThrowTracing() {
#ifdef KOVRIN_THROW_TRACE
  t_tracing = m_before;
  // No chain of a throw from these times for a later handler to show.
  if (!m_before) t_lastThrow.count = 0;
#else
  (void)m_before;
#endif
}

ErrorHandlerApp::ErrorHandlerApp(int& argc, char** argv) : QApplication(argc, argv) {}

// The return false is reached only when the exit hook returns instead of ending the process.
bool ErrorHandlerApp::notify(QObject* receiver, QEvent* e) {
  try {
    return QApplication::notify(receiver, e);
  } catch (...) {
    reportCurrentException(eventContext(receiver, e));
  }
  return false;
}

// Rethrows the exception to dispatch on its type. A LangError gives its subsystem, codes,
// description, operation and argument; any other std::exception gives its dynamic type and what();
// anything else gives a fixed line. The pointer must not be null, since rethrowing a null
// exception_ptr is undefined.
QString describeException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const LangError& le) {
    QString s =
        QStringLiteral("Error %1/%2  %3").arg(le.subsystem).arg(le.subCode).arg(le.description);
    if (!le.operation.isEmpty()) s += QStringLiteral(": ") + le.operation;
    s += QStringLiteral("\nGeneral code: %1").arg(le.genCode);
    if (le.argument.isValid())
      s += QStringLiteral("\nArgument: ") + le.argument.toString() + QStringLiteral(" (") +
           QString::fromLatin1(le.argument.typeName()) + QLatin1Char(')');
    return s;
  } catch (const std::exception& ex) {
    return QStringLiteral("Error ") + typeName(typeid(ex)) + QStringLiteral(": ") +
           QString::fromLocal8Bit(ex.what());
  } catch (...) {
    return QStringLiteral("Error: unknown exception");
  }
}

// A count of 0 or 1 gives an empty list, because frame 0 is the throw hook; backtrace_symbols
// returns one malloc'd block, which is freed after the lines are built.
QStringList lastThrowCallChain() {
  QStringList chain;
#ifdef KOVRIN_THROW_TRACE
  const int n = t_lastThrow.count;
  if (n <= 1) return chain;
  char** symbols = backtrace_symbols(t_lastThrow.frames, n);
  if (!symbols) return chain;
  for (int i = 1; i < n; ++i) chain << frameLine(symbols[i]);  // 0 is the note itself
  std::free(symbols);
#endif
  return chain;
}

void reportCurrentException(const QString& context) {
  // Meant to run inside a catch block, where current_exception holds the exception being handled.
  QString description = describeException(std::current_exception());
  if (!context.isEmpty()) description += QLatin1Char('\n') + context;
  PROGRAMERROR(description, lastThrowCallChain());
}

void PROGRAMERROR(const QString& description, const QStringList& callChain) {
  // Uses the current working directory, which need not be the program's folder.
  const QString logPath = QDir::current().filePath(QStringLiteral("ErrorLog.htm"));
  // Logs before showing the box, so the entry exists even if the box never returns.
  appendErrorLog(logPath, QDateTime::currentDateTime(), description, callChain);
  // An error inside the box's own event loop ends at once: it is logged.
  if (!g_reporting) {
    g_reporting = true;
    QString text = description;
    if (!callChain.isEmpty()) {
      text += QStringLiteral("\n\nCalled from:\n");
      // With 20 frames, the first 16 are listed and then "...".
      text += callChain.mid(0, kMaxChainInBox).join(QLatin1Char('\n'));
      if (callChain.size() > kMaxChainInBox) text += QStringLiteral("\n...");
    }
    kit::msgStop(text, QStringLiteral("Program Error"), true);
    g_reporting = false;
  }
  // Reached in every case, including the nested one where the box is skipped.
  endNow(1);
}

bool appendErrorLog(const QString& path, const QDateTime& when, const QString& description,
                    const QStringList& callChain) {
  QFile f(path);
  // A missing or empty file gets the HTML header first; entries are appended after it and the body
  // is never closed.
  const bool fresh = !f.exists() || f.size() == 0;
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  QString html;
  if (fresh) {
    html += QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=windows-1252\"><title>Kovrin - Error Log</title></head>\n<body>\n");
  }
  html +=
      QStringLiteral("<p><b>Date:</b> ") + when.date().toString(QStringLiteral("yyyy-MM-dd")) +
      QStringLiteral(" &nbsp; <b>Time:</b> ") + when.time().toString(QStringLiteral("hh:mm:ss")) +
      QStringLiteral("<br>\n<b>Application:</b> Kovrin ") + AppVersion +
      QStringLiteral("<br>\n<b>Error:</b> ") + htmlEscaped(description) + QStringLiteral("<br>\n");
  if (!callChain.isEmpty()) {
    html += QStringLiteral("<b>Called from:</b><br>\n");
    for (const QString& line : callChain)
      html += QStringLiteral("&nbsp;&nbsp;") + htmlEscaped(line) + QStringLiteral("<br>\n");
  }
  html += QStringLiteral("</p><hr>\n");
  // The escaped description and chain are ASCII, so this conversion loses none of their text.
  const QByteArray bytes = html.toLatin1();  // all ASCII by now
  // True only when every byte was written and then flushed.
  return f.write(bytes) == bytes.size() && f.flush();
}

// Moving in an empty function restores the default _Exit.
void setErrorExit(std::function<void(int)> exitFn) {
  errorExit() = std::move(exitFn);
}

}  // namespace kovrin
