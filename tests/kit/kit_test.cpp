#include "kit/kit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

using namespace kovrin;

TEST(ScriptedKit, RecordsBoxesAndAnswersFromQueue) {
  kit::Scripted k;
  k.answerNo();
  k.answerText("K1ABC");
  kit::msgStop("text", "Kovrin - Error", true);  // takes the queued No
  EXPECT_EQ(kit::inputBox("prompt", "title", "init"), "K1ABC");
  EXPECT_TRUE(kit::msgYesNo("q", "Kovrin - Question"));  // queue empty: Yes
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
  EXPECT_EQ(kit::getFile({{"All Files (*.*)", "*.*"}}, "t", "/tmp"), "");
  EXPECT_EQ(kit::inputBox("p", "t", "x"), "");  // empty queue is cancel too
}

TEST(ScriptedKit, SaveDialogMovesCurrentFolder) {
  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  kit::Scripted k;
  k.answerText(dir.path() + "/out.dbf");
  EXPECT_EQ(kit::putFile({}, "t", before), dir.path() + "/out.dbf");
  EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(dir.path()).canonicalPath());
  QDir::setCurrent(before);
}

TEST(Kit, WindowsAndControlsByName) {
  auto* w = new QWidget;
  w->setObjectName("tForm");
  auto* l = new QLabel(w);
  l->setObjectName("tlabel");
  kit::registerWindow(w);
  EXPECT_EQ(kit::window("tForm"), w);
  EXPECT_EQ(kit::control<QLabel>("tForm", "tlabel"), l);
  EXPECT_EQ(kit::control<QLabel>("tForm", "nothing"), nullptr);
  delete w;
  EXPECT_EQ(kit::window("tForm"), nullptr);
}
