/*
 * Builds and shows the modal about box. systemAboutFacts and SHOWABOUT gather platform, user,
 * SQLite and optional MySQL facts, and aboutText makes them into CR LF lines. AboutForm lays those
 * lines out above two painted logos that open their project pages when clicked. g_about tracks the
 * one open form: SHOWABOUT raises it instead of opening a second, while CLOSEABOUT and
 * SENDAUTHMAIL act on it. Escape, the close box and the Close button all end in AboutForm::reject,
 * which also reapplies the application font.
 */
#include <sqlite3.h>

#include <QtGlobal>
#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSysInfo>
#include <QUrl>
#include <functional>
#include <version>

#include "common/installation.h"
#include "common/version.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "platform/sysinfo.h"

namespace kovrin {

namespace {

// Line ends of the about text; the form turns them into '\n' only for display.
const QString kCrLf = QStringLiteral("\r\n");

// The tools of this build, for the about box's last lines and its logos.
QString runtimeName() {
#if defined(_LIBCPP_VERSION)
  // Each branch names the standard library the build was compiled against, with its version macro;
  // a build with none of them gets a generic name.
  return QStringLiteral("LLVM libc++ %1").arg(_LIBCPP_VERSION);
#elif defined(_GLIBCXX_RELEASE)
  return QStringLiteral("GNU libstdc++ %1").arg(_GLIBCXX_RELEASE);
#elif defined(_MSVC_STL_VERSION)
  return QStringLiteral("Microsoft C++ Standard Library %1").arg(_MSVC_STL_VERSION);
#else
  return QStringLiteral("C++ Standard Library");
#endif
}

// The name painted on the runtime badge; a build with neither macro shows "C++ STL".
QString runtimeShortName() {
#if defined(_LIBCPP_VERSION)
  return QStringLiteral("libc++");
#elif defined(_GLIBCXX_RELEASE)
  return QStringLiteral("libstdc++");
#else
  return QStringLiteral("C++ STL");
#endif
}

// The page the runtime logo opens; the last branch serves every build that is neither libc++ nor
// libstdc++.
QString runtimeUrl() {
#if defined(_LIBCPP_VERSION)
  return QStringLiteral("https://libcxx.llvm.org/");
#elif defined(_GLIBCXX_RELEASE)
  return QStringLiteral("https://gcc.gnu.org/onlinedocs/libstdc++/");
#else
  return QStringLiteral("https://github.com/microsoft/STL");
#endif
}

QString guiKitName() {
  // qVersion gives the Qt version the program runs with, which can differ from the one it was
  // built against.
  return QStringLiteral("Qt %1 Widgets").arg(QString::fromLatin1(qVersion()));
}

const QString kGuiKitUrl = QStringLiteral("https://www.qt.io/");

QString compilerName() {
#if defined(__clang__)
  // Clang is tested first because it also defines __GNUC__; its version text is trimmed of
  // surrounding blanks.
  return QStringLiteral("Clang ") + QStringLiteral(__clang_version__).trimmed();
#elif defined(__GNUC__)
  return QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#elif defined(_MSC_VER)
  return QStringLiteral("Microsoft C/C++ %1").arg(_MSC_FULL_VER);
#else
  return QStringLiteral("unknown");
#endif
}

// Decided when the program is compiled, by the Qt build's configuration.
bool threadsSupported() {
#if QT_CONFIG(thread)
  return true;
#else
  return false;
#endif
}

QString userName() {
#if defined(Q_OS_UNIX)
  // On Unix the login name of the real user id comes first. Without it, USERNAME and then USER are
  // read from the environment; the result is empty when neither is set.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
#endif
  QString n = qEnvironmentVariable("USERNAME");
  return n.isEmpty() ? qEnvironmentVariable("USER") : n;
}

// A label that runs an action when clicked.
class ClickLabel : public QLabel {
 public:
  ClickLabel(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), m_onClick(std::move(onClick)) {}

 protected:
  // The action fires only on a left-button release inside the label, so letting go outside cancels
  // it. A label made with an empty action does nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
      m_onClick();
  }

 private:
  std::function<void()> m_onClick;
};

// The logos are drawn here rather than carried as pictures: a wide badge for
// the runtime library, a square for the GUI kit.
QPixmap runtimeLogo() {
  // Painted at 360 by 116 pixels and shown scaled into a 244 by 80 label.
  QPixmap pm(360, 116);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 116);
  g.setColorAt(0, QColor(52, 73, 94));
  g.setColorAt(1, QColor(23, 32, 42));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 356, 112), 18, 18);
  p.setBrush(QColor(241, 196, 15));
  p.drawEllipse(QRectF(18, 20, 76, 76));
  QFont big(QStringLiteral("Helvetica"));
  big.setBold(true);
  big.setPixelSize(40);
  p.setFont(big);
  p.setPen(QColor(23, 32, 42));
  p.drawText(QRectF(18, 20, 76, 76), Qt::AlignCenter, QStringLiteral("C++"));
  p.setPen(Qt::white);
  big.setPixelSize(44);
  p.setFont(big);
  p.drawText(QRectF(110, 14, 240, 56), Qt::AlignLeft | Qt::AlignVCenter, runtimeShortName());
  QFont small(QStringLiteral("Helvetica"));
  small.setPixelSize(20);
  p.setFont(small);
  p.setPen(QColor(189, 195, 199));
  p.drawText(QRectF(112, 68, 240, 32), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("standard library"));
  return pm;
}

QPixmap guiKitLogo() {
  // Painted at 133 by 133 pixels and shown scaled into an 80 by 80 label.
  QPixmap pm(133, 133);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(39, 174, 96));
  QPainterPath path;
  path.addRoundedRect(QRectF(2, 2, 129, 129), 22, 22);
  p.drawPath(path);
  QFont f(QStringLiteral("Helvetica"));
  f.setBold(true);
  f.setPixelSize(64);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 133, 110), Qt::AlignCenter, QStringLiteral("Qt"));
  f.setPixelSize(18);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRectF(0, 88, 133, 32), Qt::AlignCenter, QStringLiteral("Widgets"));
  return pm;
}

QLabel* makeLogo(QWidget* parent, const char* name, const QPixmap& pm, const QString& url) {
  // The url is captured by value, so the click still has it after the caller's string is gone. The
  // label belongs to parent through Qt's parent-child ownership.
  auto* l = new ClickLabel(parent, [url] { kit::shellOpen(url); });
  l->setObjectName(QString::fromLatin1(name));
  l->setPixmap(pm);
  l->setScaledContents(true);
  l->setCursor(Qt::PointingHandCursor);
  l->setToolTip(url);
  return l;
}

class AboutForm : public QDialog {
 public:
  AboutForm(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("abForm"));
    setWindowTitle(QStringLiteral("Kovrin - ") + T("about"));
    setWindowIcon(QIcon(QStringLiteral(":/mainicon")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);

    const HelpContext a = helpContext();
    // Fractions of the screen from helpContext, truncated to whole pixels; 470 by 390 when the
    // screen size is unknown. A 1920 by 1080 screen with screenCorr 1 gives 633 by 561.
    const double W = a.screenWidth > 0 ? double(int(a.screenWidth * a.screenCorr * 0.33)) : 470;
    const double H = a.screenHeight > 0 ? double(int(a.screenHeight * 0.52)) : 390;
    m_outer = QSize(int(W), int(H));
    // This size includes the window frame; showEvent takes the frame off once it is known.
    setFixedSize(m_outer);

    // Clicking the text opens a feedback mail.
    m_text = new ClickLabel(this, [] { SENDAUTHMAIL(); });
    m_text->setObjectName(QStringLiteral("lblab"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setToolTip(QStringLiteral("Send a feedback or support mail to the author."));
    m_text->setGeometry(20, 10, int(0.9 * W), int(0.6 * H));
    // The label shows the lines; the text itself keeps its CR LF.
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    m_text->setText(shown);
    // The application font; smaller only where the lines would run under the
    // logos or past the window's edge.
    const QRect room(0, 0, int(0.9 * W), int(0.56 * H) - 10);
    QFont font = m_text->font();
    // Measures the text wrapped to the room's width, with tabs expanded and an unbounded height,
    // so that only real overflow counts.
    auto fits = [&](const QFont& f) {
      const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, room.width(), 100000),
                                                      Qt::AlignLeft | Qt::TextExpandTabs, shown);
      return need.width() <= room.width() && need.height() <= room.height();
    };
    while (!fits(font) && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
    m_text->setFont(font);

    // Centres the pair: a 244-wide badge, a 30-pixel gap and an 80-wide square, 354 pixels in all,
    // so a 470-wide form starts them at 58.
    const double logoLeft = W / 2 - (244 + 30 + 80) / 2.0;
    makeLogo(this, "hlruntime", runtimeLogo(), runtimeUrl())
        ->setGeometry(int(logoLeft), int(0.56 * H), 244, 80);
    makeLogo(this, "hlguikit", guiKitLogo(), kGuiKitUrl)
        ->setGeometry(int(logoLeft + 244 + 30), int(0.56 * H), 80, 80);

    auto* dev = new QLabel(this);
    dev->setObjectName(QStringLiteral("lbldev"));
    dev->setTextFormat(Qt::PlainText);
    dev->setAlignment(Qt::AlignCenter);
    dev->setWordWrap(true);
    dev->setText(QStringLiteral("Kovrin is free of charge: use it at your own risk."));
    // At 0.755 of the height, as wide as the text label, wrapping if needed.
    dev->setGeometry(20, int(0.755 * H), m_text->width(), int(0.1 * H));

    m_close = new QPushButton(T("bclosecap"), this);
    m_close->setObjectName(QStringLiteral("babclose"));
    m_close->setGeometry(int(W / 2 - 50), int(0.862 * H), 100, 25);
    m_close->setDefault(true);
    // Goes through CLOSEABOUT, so the button takes the same path as a close from outside.
    connect(m_close, &QPushButton::clicked, this, [] { CLOSEABOUT(); });
    m_close->setFocus();
  }

  QPushButton* closeButton() const { return m_close; }
  bool closing() const { return m_closing; }

 protected:
  // The size is the outer one; the frame is known once the window is shown.
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    // extra is what the frame adds. Fixing the rest makes the framed window match m_outer, and
    // that outer size is centred on the screen's available area.
    const QSize extra = frameGeometry().size() - geometry().size();
    setFixedSize(m_outer - extra);
    if (const QScreen* sc = screen()) {
      const QRect g = sc->availableGeometry();
      move(g.x() + (g.width() - m_outer.width()) / 2, g.y() + (g.height() - m_outer.height()) / 2);
    }
  }

 public:
  // Escape, the close box and the Close button all end here.
  void reject() override {
    // A second reject, such as a CLOSEABOUT while one is running, does nothing, so the font is
    // reapplied once per form.
    if (m_closing) return;
    m_closing = true;
    QDialog::reject();
    reapplyAppFont();
  }

 private:
  ClickLabel* m_text = nullptr;
  QPushButton* m_close = nullptr;
  QSize m_outer;
  bool m_closing = false;
};

// The pointer reads null once the form is destroyed; SHOWABOUT also clears it after exec.
QPointer<AboutForm> g_about;

}  // namespace

// MHz to GHz with three decimals, so 2400 gives "2.400"; a text of seven or more characters
// becomes six asterisks.
QString cpuGhzText(int mhz) {
  QString s = QString::number(mhz / 1000.0, 'f', 3);
  if (s.size() > 6) s = QStringLiteral("******");  // does not fit its field of six
  return s;
}

// Unpacks major * 10000 + minor * 100 + patch: 80036 gives "8.0.36", and the patch is padded to
// two digits, so 50705 gives "5.7.05".
QString mysqlVersionText(unsigned long v) {
  return QStringLiteral("%1.%2.%3")
      .arg(v / 10000)
      .arg((v / 100) % 100)
      .arg(v % 100, 2, 10, QLatin1Char('0'));
}

AboutFacts systemAboutFacts() {
  AboutFacts f;
  // Platform facts only; SHOWABOUT adds the user, computer and database versions.
  f.platform = GETPLATFORMSTRING();
  // The system's width, also for a 64-bit build, which IsWow64Process
  // (ISWIN64BIT) does not count as running on 64-bit Windows.
  f.system64Bit = systemIs64Bit();
  f.cpuMhz = GETCPUSPEED();
  f.osVersion = GETWINVERSIONSTRING();
  f.buildNumber = GETBUILDNUMBER();
  f.servicePack = GETSERVICEPACKSTRING();
  f.servicePackNumber = GETSERVICEPACKNT();
  return f;
}

QString aboutText(const AboutFacts& f) {
  // The MySQL part joins the SQLite line only when a server version is known.
  QString sql = QStringLiteral("SQLite3-Version: ") + f.sqliteVersion;
  if (f.mysqlServerVersion)
    sql += QStringLiteral("     MySQL-Version: ") + mysqlVersionText(*f.mysqlServerVersion);
  const QStringList lines = {
      QStringLiteral("Kovrin v") + AppVersion + QStringLiteral(" - 12/2026 by Parsek, ") +
          feedbackAddress(),
      QStringLiteral("Musterstadt, Germany"),
      QStringLiteral("Platform:\t") + f.platform + QStringLiteral(", ") +
          (f.system64Bit ? QStringLiteral("64") : QStringLiteral("32")) + QStringLiteral("Bit  @") +
          cpuGhzText(f.cpuMhz) + QStringLiteral("GHz"),
      QStringLiteral("OS:\t") + f.osVersion + QStringLiteral(", Build ") +
          QString::number(f.buildNumber) + QLatin1Char('_') + f.servicePack +
          QStringLiteral(", SP") + QString::number(f.servicePackNumber),
      QStringLiteral("User:\t") + f.userName + QLatin1Char('@') + f.computerName,
      sql,
      QString(),
      QStringLiteral("Developed with free ") + runtimeName() + QStringLiteral(" and"),
      guiKitName(),
      QStringLiteral("Compiler: ") + compilerName(),
      QStringLiteral("Multithread-Support: ") +
          (threadsSupported() ? QStringLiteral("Yes") : QStringLiteral("No")),
      QString(),
      QString(),
  };
  QString text;
  // Thirteen lines, each ended by CR LF, the trailing empty ones included.
  for (const QString& l : lines) text += l + kCrLf;
  return text;
}

QWidget* abForm() {
  return g_about;
}

void SHOWABOUT() {
  // While a form is up, another call brings it forward instead of opening a second.
  if (g_about) {
    g_about->raise();
    g_about->activateWindow();
    return;
  }
  const HelpServices& s = helpServices();
  // A systemFacts service, when set, replaces the platform queries; empty user and computer names
  // are filled in here either way.
  AboutFacts facts = s.systemFacts ? s.systemFacts() : systemAboutFacts();
  if (facts.userName.isEmpty()) facts.userName = userName();
  if (facts.computerName.isEmpty()) facts.computerName = QSysInfo::machineHostName();
  facts.sqliteVersion = QString::fromLatin1(sqlite3_libversion());
  const HelpContext c = helpContext();
  // Asked only when MySQL is in use, connected, and a version service exists.
  if (c.useMySql && c.mySqlConnected && s.mysqlServerVersion)
    facts.mysqlServerVersion = s.mysqlServerVersion();

  QWidget* parent = c.parent;
  // The main window or the table browser: it gets the focus back.
  const QPointer<QWidget> before = QApplication::activeWindow();
  // Without a parent from the context, the window active before becomes the parent.
  if (!parent) parent = before;
  // The form lives on this stack frame; exec runs its own event loop until the form is rejected,
  // and g_about is cleared right after.
  AboutForm form(parent, aboutText(facts));
  g_about = &form;
  form.closeButton()->setFocus();
  form.exec();
  g_about = nullptr;
  // before is a QPointer, so a window closed in the meantime is skipped.
  if (before) before->activateWindow();
}

void CLOSEABOUT() {
  // An open form that is not yet closing is rejected, and reject reapplies the font itself;
  // otherwise only the font is reapplied.
  if (g_about && !g_about->closing()) {
    g_about->reject();
    return;
  }
  reapplyAppFont();
}

QString feedbackAddress() {
  // The installation setting, with a built-in default, trimmed of blanks.
  return installationSetting(QStringLiteral("FeedbackAddress"),
                             QStringLiteral("kovrin-feedback@example.org"))
      .trimmed();
}

QString feedbackMailLink() {
  // The address is a setting: characters that would end it or start a
  // field of the link of their own are percent-encoded.
  const QByteArray addr = QUrl::toPercentEncoding(feedbackAddress(), "@!$'*+-./=^_`{|}~");
  // The tail is fixed: empty cc and bcc fields and a subject whose space is already written as
  // %20.
  return QStringLiteral("mailto:") + QString::fromLatin1(addr) +
         QStringLiteral("?cc=&bcc=&subject=Kovrin%20Feedback:");
}

void SENDAUTHMAIL() {
  kit::shellOpen(feedbackMailLink());  // no mail program: nothing to report
  // Focus returns to the Close button, the default button, so Enter then closes the form.
  if (g_about) g_about->closeButton()->setFocus();
}

}  // namespace kovrin
