/*
 * Shows an application-modal progress window that stays on top while a long operation runs, with a
 * message, a meter or both. progressWindow() first settles its loosely typed arguments into Args,
 * then looks the window up by name through kit::window(). Action 1 creates and shows a
 * ProgressWindow when none exists, action 2 updates the existing one, and action 3 deletes it. The
 * window registers itself with kit under its object name, so that name is all the state carried
 * from one call to the next.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "browser/export/export.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"

namespace kovrin {

namespace {

// The sizing border of a Windows window, which the sizes below were made
// for; Qt has no such metric of its own.
constexpr int kFrame = 4;

// Only numeric types count. A number held as a string, such as "2", counts as missing and takes
// the default.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

struct Args {
  double action = 3;
  double style = 1;
  QString msg;
  double pos = 0;
  double max = 100;
};

// A missing or out-of-range action means 3, close, and a style outside (0, 3] means 1. Max must be
// above 0, or it stays 100. Max is settled before pos, so the clamp uses it: nPos 150 with no nMax
// gives pos 100.
Args settle(const QVariant& nAction, const QVariant& nStyle, const QVariant& cMsg,
            const QVariant& nPos, const QVariant& nMax) {
  Args a;
  if (isNumber(nAction)) {
    const double v = nAction.toDouble();
    // A fractional action such as 1.5 passes this check but matches none of the three branches in
    // progressWindow, so that call only processes events.
    if (v >= 1 && v <= 3) a.action = v;
  }
  if (isNumber(nStyle)) {
    const double v = nStyle.toDouble();
    if (v > 0 && v <= 3) a.style = v;
  }
  const QString msg =
      cMsg.metaType().id() == QMetaType::QString ? cMsg.toString().trimmed() : QString();
  a.msg = msg.isEmpty() ? QStringLiteral("Please wait...") : msg;
  if (isNumber(nMax) && nMax.toDouble() > 0) a.max = nMax.toDouble();
  if (isNumber(nPos) && nPos.toDouble() >= 0) a.pos = std::min(nPos.toDouble(), a.max);
  return a;
}

// The window as one object, so the controls need no look-up by name.
class ProgressWindow : public QDialog {
 public:
  ProgressWindow(const QString& name, int style, const QString& msg, double pos, double max)
      : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
        m_before(QApplication::activeWindow()) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    // The text is measured in the font of the window that was active before, though the label
    // itself uses the application font at 10 points.
    const QFont activeFont = m_before ? m_before->font() : QApplication::font();
    const int textWidth = QFontMetrics(activeFont).horizontalAdvance(msg);
    int screenWidth = 640;
    if (const QScreen* s = QGuiApplication::primaryScreen()) screenWidth = s->geometry().width();
    // The width is the message width plus 60, capped by the screen and by 640, so a 300-pixel text
    // gives 360. The height is 81 with both controls (72 + 2 + 7) and 45 with one.
    const int w = std::min({textWidth + 60, screenWidth, 640});
    const int h = (style == 3 ? 72 : 36) + kFrame / 2 + 7;
    setFixedSize(w, h);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_before ? m_before->palette().color(QPalette::Window)
                                            : QApplication::palette().color(QPalette::Window));
    setPalette(pal);
    setAutoFillBackground(true);

    // Each control gets w - 30 pixels from x = 10, which is 330 in a window 360 wide.
    const int cw = w - 26 - kFrame;
    if (style == 1 || style == 3) {
      m_label = new QLabel(this);
      m_label->setObjectName(QStringLiteral("lblMsg"));
      m_label->setTextFormat(Qt::PlainText);
      m_label->setAutoFillBackground(false);
      m_label->setAttribute(Qt::WA_TranslucentBackground);
      QFont f = QApplication::font();
      f.setPointSize(10);
      m_label->setFont(f);
      m_label->setAlignment((style == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
      m_label->setGeometry(10, 10, cw, 18);
      m_label->setText(msg);
    }
    if (style == 2 || style == 3) {
      m_meter = new kit::ProgressMeter(this);
      m_meter->setObjectName(QStringLiteral("pmProc"));
      m_meter->setRange(0, 100);
      // Progress is shown as a whole percentage, truncated, so pos 33.9 of max 100 shows 33.
      m_meter->setValue(int(pos / max * 100));
      m_meter->setForegroundColor(QColor(255, 255, 255));
      m_meter->setBackgroundColor(QColor(255, 0, 0));
      m_meter->setGeometry(10, style == 3 ? 38 : 10, cw, 18);
    }
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect r = s->geometry();
      move(r.x() + (r.width() - w) / 2, r.y() + (r.height() - h) / 2);
    }
    // Registering under the object name set above lets kit::window() find this window on later
    // calls.
    kit::registerWindow(this);
  }

  ~ProgressWindow() override {
    // Hand the focus back to the window that had it before.
    hide();
    // m_before is a QPointer, so a window closed in the meantime is skipped rather than activated.
    if (m_before) m_before->activateWindow();
  }

  // The window stays for the whole operation: Escape, the close box and
  // Alt+F4 do nothing; only the routine's close action ends it.
  void reject() override {}

  void update(int style, const QString& msg, double pos, double max) {
    // k grows from 0 to 255 with progress, shading the meter's background from red to green. At
    // half, k = 127 gives (128, 127, 0).
    const int k = int(pos / max * 255);
    if ((style == 1 || style == 3) && m_label) m_label->setText(msg);
    if ((style == 2 || style == 3) && m_meter) {
      m_meter->setBackgroundColor(QColor(255 - k, k, 0));
      m_meter->setValue(int(pos / max * 100));
    }
    raise();
  }

 protected:
  // Ignoring the close event keeps the window up. With WA_DeleteOnClose off, only the delete in
  // action 3 removes it.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }

 private:
  QPointer<QWidget> m_before;
  QLabel* m_label = nullptr;
  kit::ProgressMeter* m_meter = nullptr;
};

}  // namespace

void progressWindow(const QString& windowName, const QVariant& nAction, const QVariant& nStyle,
                    const QVariant& cMsg, const QVariant& nPos, const QVariant& nMax) {
  const Args a = settle(nAction, nStyle, cMsg, nPos, nMax);
  // A window of that name that is not a ProgressWindow gives null here, so action 1 would create a
  // new one beside it.
  auto* w = dynamic_cast<ProgressWindow*>(kit::window(windowName));
  const int style = a.style == 2 ? 2 : a.style == 3 ? 3 : 1;
  if (a.action == 1) {
    if (!w) {
      w = new ProgressWindow(windowName, style, a.msg, a.pos, a.max);
      w->show();
      w->raise();
      w->activateWindow();
    }
  } else if (a.action == 2) {
    if (w) w->update(style, a.msg, a.pos, a.max);
  } else if (a.action == 3 && w) {
    // Input that waited for its turn meets the modal window, which lets it
    // go nowhere; after the window it would reach the windows below.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    delete w;
  }
  // Processing events here lets the window paint and the meter move while the caller keeps running
  // its own loop.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitProgWindow(const QVariant& nAction, const QVariant& nStyle, const QVariant& cMsg,
                    const QVariant& nPos, const QVariant& nMax) {
  progressWindow(QString::fromLatin1(kWaitProgWindowName), nAction, nStyle, cMsg, nPos, nMax);
}

}  // namespace kovrin
