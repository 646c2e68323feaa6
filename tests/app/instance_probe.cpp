// A stand-in for a running or starting Kovrin, for the tests of the
// single-instance check and of the last-resort handler. It prints what it
// sees on stdout, one line each:
//   instance_probe first N   starts like Kovrin, prints "announced" (or
//                            "not-announced"), then each hand-over request it
//                            receives; ends after N hand-overs (or 20 s).
//   instance_probe second    runs MAIN with scripted boxes, prints each box as
//                            "BOX<TAB>icon<TAB>systemModal<TAB>title<TAB>text"
//                            and ends with MAIN's code.
//   instance_probe error     throws from an event handler under the
//                            last-resort handler; prints the box and ends
//                            with the handler's exit code.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/errorhandler.h"
#include "app/mainproc.h"
#include "app/mform.h"
#include "kit/kit.h"

using namespace kovrin;

namespace {

void say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

void printBoxes(const kit::Scripted& k) {
  for (const kit::Scripted::Call& c : k.boxes()) {
    QString text = c.text;
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    say(QStringLiteral("BOX\t%1\t%2\t%3\t%4")
            .arg(int(c.icon))
            .arg(c.systemModal ? 1 : 0)
            .arg(c.title, text));
  }
}

int first(int argc, char** argv, int handOvers) {
  QApplication a(argc, argv);
  a.setQuitOnLastWindowClosed(false);
  kit::Scripted k;
  setProcessExit([](int code) { QCoreApplication::exit(code); });
  startUp();
  MainForm* f = DEFINEMFORM();
  const bool announced = announceMainWindow();
  ACTIVATEMFORM();
  int seen = 0;
  QObject::connect(f, &MainForm::handOverRequested, [&](const QString& r) {
    say(r);
    if (r == QLatin1String("focus") && ++seen >= handOvers) QCoreApplication::exit(0);
  });
  say(announced ? QStringLiteral("announced") : QStringLiteral("not-announced"));
  QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
  const int code = a.exec();
  delete f;
  return code;
}

int second(int argc, char** argv) {
  kit::Scripted k;
  const int code = MAIN(argc, argv);
  printBoxes(k);
  return code;
}

int error(int argc, char** argv) {
  ErrorHandlerApp a(argc, argv);
  kit::Scripted k;
  setErrorExit([&k](int code) {
    printBoxes(k);
    std::_Exit(code);
  });
  QTimer::singleShot(10, [] { throw std::runtime_error("probe failure"); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
  return a.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (!std::strcmp(mode, "first")) return first(argc, argv, argc > 2 ? std::atoi(argv[2]) : 1);
  if (!std::strcmp(mode, "second")) return second(argc, argv);
  if (!std::strcmp(mode, "error")) return error(argc, argv);
  std::fputs("usage: instance_probe first N | second | error\n", stderr);
  return 2;
}
