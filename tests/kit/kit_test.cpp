/*
 * Tests the kit layer of message boxes, input and file dialogs and the window registry. While a
 * kit::Scripted object exists, kit calls are recorded and answered from a queue filled in advance;
 * an empty queue answers Yes or cancel. Without one, the real Qt dialogs open. The last test
 * therefore starts a timer that waits for the modal box, reads its buttons and closes it, and only
 * then makes the blocking call.
 */
#include "kit/kit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <functional>

using namespace kovrin;

TEST(ScriptedKit, RecordsBoxesAndAnswersFromQueue) {
  kit::Scripted k;
  k.answerNo();
  k.answerText("K1ABC");
  kit::msgStop("text", "Kovrin - Error", true);  // takes the queued No
  EXPECT_EQ(kit::inputBox("prompt", "title", "init"), "K1ABC");
  EXPECT_TRUE(kit::msgYesNo("q", "Kovrin - Question"));  // queue empty: Yes
  // Every call is recorded, three here, while boxes() keeps only the two message boxes and not the
  // input.
  ASSERT_EQ(k.calls().size(), 3u);
  EXPECT_EQ(k.calls()[0].icon, kit::Icon::Stop);
  EXPECT_TRUE(k.calls()[0].systemModal);
  EXPECT_EQ(k.calls()[0].title, "Kovrin - Error");
  EXPECT_EQ(k.calls()[1].kind, kit::Scripted::Kind::Input);
  EXPECT_EQ(k.calls()[1].initial, "init");
  EXPECT_EQ(k.boxes().size(), 2u);
  EXPECT_EQ(k.boxes()[1].buttons, kit::Buttons::YesNo);
}

TEST(ScriptedKit, CancelGivesEmptyText) {
  kit::Scripted k;
  k.answerCancel();
  // A cancelled file dialog returns an empty string rather than the start folder.
  EXPECT_EQ(kit::getFile({{"All Files (*.*)", "*.*"}}, "t", "/tmp"), "");
  EXPECT_EQ(kit::inputBox("p", "t", "x"), "");  // empty queue is cancel too
}

TEST(ScriptedKit, SaveDialogMovesCurrentFolder) {
  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  kit::Scripted k;
  k.answerText(dir.path() + "/out.dbf");
  // Choosing a file in the save dialog also makes its folder the current directory, so the test
  // puts the old one back.
  EXPECT_EQ(kit::putFile({}, "t", before), dir.path() + "/out.dbf");
  EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(dir.path()).canonicalPath());
  QDir::setCurrent(before);
}

TEST(Kit, WindowsAndControlsByName) {
  auto* w = new QWidget;
  w->setObjectName("tForm");
  auto* l = new QLabel(w);
  l->setObjectName("tlabel");
  // Windows are found by object name and controls by their name inside that window; deleting the
  // window removes it from the registry.
  kit::registerWindow(w);
  EXPECT_EQ(kit::window("tForm"), w);
  EXPECT_EQ(kit::control<QLabel>("tForm", "tlabel"), l);
  EXPECT_EQ(kit::control<QLabel>("tForm", "nothing"), nullptr);
  delete w;
  EXPECT_EQ(kit::window("tForm"), nullptr);
}

namespace {

// Runs what the box that opens next shows, then closes it.
void whenModalShows(std::function<void(QWidget*)> handle) {
  // The timer polls every 10 ms because the box appears only after the blocking call below starts
  // its own event loop. It stops and deletes itself before handling, so the handler runs once.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, handle] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    poll->stop();
    poll->deleteLater();
    handle(w);
  });
  poll->start(10);
}

QStringList buttonTexts(QWidget* w) {
  QStringList texts;
  // Sorting makes the comparison independent of the platform's button order; the widget must
  // contain a QDialogButtonBox.
  for (const QAbstractButton* b : w->findChild<QDialogButtonBox*>()->buttons()) texts << b->text();
  texts.sort();
  return texts;
}

}  // namespace

// Under a German system the platform's boxes say "Ja" and "Nein", but the
// kit's own input box keeps its English buttons (it said "Abbrechen").
TEST(Kit, TheInputBoxStaysEnglishUnderAGermanSystem) {
  QTranslator german;
  ASSERT_TRUE(german.load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  QCoreApplication::installTranslator(&german);
  // The guard removes the translator even when an ASSERT returns early.
  const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });

  QStringList box;
  whenModalShows([&](QWidget* w) {
    box = buttonTexts(w);
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click();
  });
  // The handler clicks No, so msgYesNo returns false.
  EXPECT_FALSE(kit::msgYesNo("Sure?", "Kovrin - Frage"));
  EXPECT_EQ(box, QStringList({"&Ja", "&Nein"}));

  // The same checks run for the plain input box and the password box.
  for (const bool password : {false, true}) {
    SCOPED_TRACE(password);
    QStringList input;
    QString title;
    whenModalShows([&](QWidget* w) {
      input = buttonTexts(w);
      title = w->windowTitle();
      w->findChild<QLineEdit*>()->setText("dl1abc");
      qobject_cast<QInputDialog*>(w)->accept();
    });
    const QString answer = password ? kit::passwordBox("Password:", "Kovrin - MySQL")
                                    : kit::inputBox("Call:", "Kovrin - MySQL", "old");
    EXPECT_EQ(answer, "dl1abc");
    EXPECT_EQ(title, "Kovrin - MySQL");
    EXPECT_EQ(input, QStringList({"Cancel", "OK"}));
  }
}
