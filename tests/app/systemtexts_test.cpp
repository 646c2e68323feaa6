#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

// The platform's own texts follow the system's language, whatever language
// the program shows: a real question box of the kit, in a started program
// (box_probe) under the system locale of each case.
namespace {

struct Box {
  QString window, title;
  QMap<int, QString> buttons;  // by standard button
  QString answer;
};

Box askInProbe(const QString& locale, const QString& programLanguage) {
  QTemporaryDir root;
  QDir(root.path()).mkpath("config");
  QDir(root.path()).mkpath("cwd");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", root.path());
  env.insert("XDG_CONFIG_HOME", root.path() + "/config");
  env.insert("XDG_RUNTIME_DIR", root.path());
  env.insert("LANG", locale);
  env.insert("LC_ALL", locale);
  env.insert("LANGUAGE", "");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(root.path() + "/cwd");
  p.start(BOX_PROBE, {programLanguage});
  Box box;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {  // a bound for a hang only
    ADD_FAILURE() << "box_probe " << locale.toStdString() << ": " << p.exitCode() << " "
                  << p.readAllStandardError().toStdString();
    return box;
  }
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = line.split('\t');
    if (f[0] == "WINDOW" && f.size() == 2) box.window = QString::fromUtf8(f[1]);
    if (f[0] == "TITLE" && f.size() == 2) box.title = QString::fromUtf8(f[1]);
    if (f[0] == "BUTTON" && f.size() == 3) box.buttons[f[1].toInt()] = QString::fromUtf8(f[2]);
    if (f[0] == "ANSWER" && f.size() == 2) box.answer = QString::fromUtf8(f[1]);
  }
  return box;
}

}  // namespace

TEST(SystemTexts, TheBoxButtonsSpeakTheSystemsLanguage) {
  struct Case {
    const char* locale;
    const char* program;  // the language the program is switched to
    const char* window;   // its Exit button
    const char* title;
    const char* yes;
    const char* no;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "EN", "Exit", "Kovrin - Question", "&Ja", "&Nein"},
      {"de_DE.UTF-8", "DE", "Beenden", "Kovrin - Frage", "&Ja", "&Nein"},
      {"en_US.UTF-8", "DE", "Beenden", "Kovrin - Frage", "&Yes", "&No"},
      {"C", "DE", "Beenden", "Kovrin - Frage", "&Yes", "&No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.program);
    const Box box = askInProbe(c.locale, c.program);
    EXPECT_EQ(box.window.toStdString(), c.window);
    EXPECT_EQ(box.title.toStdString(), c.title);
    EXPECT_EQ(box.buttons.size(), 2);
    EXPECT_EQ(box.buttons.value(QMessageBox::Yes).toStdString(), c.yes);
    EXPECT_EQ(box.buttons.value(QMessageBox::No).toStdString(), c.no);
    EXPECT_EQ(box.answer.toStdString(), "0");  // the No button answers No
  }
}
