// A start of Kovrin on a real display under a window manager, for the test
// that the application font comes out the same at every start and after
// every language switch. It starts as the program does and prints, one line
// each, "STEP<TAB>APPFONTSIZE<TAB>the outer bounds":
//   start     right after the start (the window just shown)
//   framed    once the window manager has framed the window and its
//             geometry has held for 0.4 s (or after 5 s)
//   DE, EN    after a switch to German, then back to English
// then closes as Exit does, which saves the settings for the next start.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstdio>

#include "app/appstate.h"
#include "app/langswitch.h"
#include "app/mainproc.h"
#include "app/mform.h"
#include "kit/kit.h"

using namespace kovrin;

namespace {

void say(const char* step) {
  const QRect b = windowBounds(mForm());
  const QString line = QStringLiteral("%1\t%2\t%3,%4 %5x%6\n")
                           .arg(QLatin1String(step))
                           .arg(app().APPFONTSIZE, 0, 'g', 15)
                           .arg(b.x())
                           .arg(b.y())
                           .arg(b.width())
                           .arg(b.height());
  std::fputs(line.toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication a(argc, argv);
  a.setQuitOnLastWindowClosed(false);
  kit::Scripted k;  // no box waits for an answer
  setProcessExit([](int code) { QCoreApplication::exit(code); });
  startUp();
  MainForm* f = DEFINEMFORM();
  CHANGELANG(app().APPLANG);
  ACTIVATEMFORM();
  say("start");
  QTimer::singleShot(0, [f] {
    // The frame comes when the window manager gets round to it, and the
    // sizes the program asked for before follow it: until the frame is
    // there and the geometry has held for a while.
    const QDeadlineTimer deadline(5000);
    QRect last;
    QDeadlineTimer quiet(400);
    while (!deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QRect now = f->frameGeometry();
      if (now != last) {
        last = now;
        quiet.setRemainingTime(400);
      }
      if (now != f->geometry() && quiet.hasExpired()) break;
    }
    say(f->frameGeometry() == f->geometry() ? "unframed" : "framed");
    CHANGELANG(2);
    QCoreApplication::processEvents();
    say("DE");
    CHANGELANG(1);
    QCoreApplication::processEvents();
    say("EN");
    APPCLOSE();
  });
  QTimer::singleShot(60000, [] { std::_Exit(3); });
  const int code = a.exec();
  delete f;
  return code;
}
