// A start of Kovrin that asks one question, for the tests of the platform's
// own texts: box_probe CODE starts like the program, builds the main window,
// switches the program's language to CODE as the language menu does and asks
// the browser's question through the kit's real box. It prints, one line each:
//   WINDOW<TAB>the main window's Exit caption
//   TITLE<TAB>the box's title
//   BUTTON<TAB>standard button number<TAB>its text   (for each button)
//   ANSWER<TAB>1 for Yes, 0 for No                   (it answers No)
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/langswitch.h"
#include "app/mainproc.h"
#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/kit.h"

using namespace kovrin;

namespace {

void say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: box_probe CODE\n", stderr);
    return 2;
  }
  QApplication a(argc, argv);
  a.setQuitOnLastWindowClosed(false);
  startUp();
  MainForm* f = DEFINEMFORM();
  CHANGELANG(QString::fromLatin1(argv[1]));
  say(QStringLiteral("WINDOW\t") + kit::control<QPushButton>("mForm", "bexit")->text());

  // Reads the box once it is up, then answers No.
  auto* poll = new QTimer(&a);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    say(QStringLiteral("TITLE\t") + box->windowTitle());
    for (QAbstractButton* b : box->buttons())
      say(QStringLiteral("BUTTON\t%1\t%2").arg(int(box->standardButton(b))).arg(b->text()));
    box->button(QMessageBox::No)->click();
  });
  poll->start(10);
  QTimer::singleShot(10000, [] { std::_Exit(3); });  // no box came up
  const bool yes = kit::msgYesNo(T("qstdelrec"), QStringLiteral("Kovrin - ") + T("msgquest"));
  say(QStringLiteral("ANSWER\t") + (yes ? QStringLiteral("1") : QStringLiteral("0")));
  delete f;
  return 0;
}
