// The Calc backend: LibreOffice through its UNO remote bridge.
//
// The office runs in a process of its own. The export starts soffice with
// an accepting pipe of its own name; when the user's office is already
// running, that soffice hands the arguments over to it and ends, so the
// document opens in the running office. The office is never terminated.

#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <chrono>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <condition_variable>
#include <cppuhelper/bootstrap.hxx>
#include <csignal>
#include <mutex>
#include <rtl/bootstrap.hxx>
#include <thread>

#include "browser/export/exporter.h"

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace kovrin {

namespace {

OUString ou(const QString& s) {
  return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}

QString qs(const OUString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

constexpr sal_Int32 kLogicalFormat = 99;
constexpr sal_Int32 kDateFormat = 36;
constexpr float kBold = 150.0f;

// The local end of the bridge, made once per run from the office's own
// bootstrap files.
Reference<css::uno::XComponentContext> localContext() {
  static Reference<css::uno::XComponentContext> ctx = [] {
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        "vnd.sun.star.pathname:" KOVRIN_OFFICE_PROGRAM_DIR "/fundamentalrc");
    return cppu::defaultBootstrap_InitialComponentContext();
  }();
  return ctx;
}

class CalcExporter : public Exporter {
 public:
  explicit CalcExporter(const CalcSettings& s) : m_settings(s) {}

  bool start() override {
    if (!connect()) {
      m_failure = {QString::fromLatin1(kNoOffice), QString::fromLatin1(kErrorTitle)};
      return false;
    }
    Reference<css::frame::XComponentLoader> desktop;
    try {
      desktop.set(m_smgr->createInstanceWithContext("com.sun.star.frame.Desktop", m_remote),
                  UNO_QUERY);
    } catch (const css::uno::Exception&) {
    }
    if (!desktop.is()) {
      m_failure = {QString::fromLatin1(kNoDesktop), QString()};
      return false;
    }
    Reference<css::lang::XComponent> doc;
    try {
      Sequence<css::beans::PropertyValue> load(1);
      load.getArray()[0].Name = "Hidden";
      load.getArray()[0].Value <<= false;
      doc = desktop->loadComponentFromURL("private:factory/scalc", "_blank", 0, load);
    } catch (const css::uno::Exception&) {
    }
    m_doc.set(doc, UNO_QUERY);
    if (!m_doc.is()) {
      m_failure = {QString::fromLatin1(kNoCalc), QString()};
      return false;
    }
    return guarded([&] {
      Reference<css::sheet::XSpreadsheets> sheets = m_doc->getSheets();
      Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
      while (index->getCount() > 1) {
        Reference<css::container::XNamed> last(index->getByIndex(index->getCount() - 1),
                                               UNO_QUERY_THROW);
        sheets->removeByName(last->getName());
      }
      m_sheet.set(index->getByIndex(0), UNO_QUERY_THROW);
      Reference<css::frame::XModel> model(m_doc, UNO_QUERY_THROW);
      Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
      view->setActiveSheet(m_sheet);
      Reference<css::beans::XPropertySet> props(m_sheet, UNO_QUERY_THROW);
      props->setPropertyValue("IsVisible", Any(true));
      model->getCurrentController()->getFrame()->getContainerWindow()->setVisible(true);
      props->setPropertyValue("CharFontName", Any(OUString("Arial")));
      props->setPropertyValue("CharHeight", Any(10.0f));
    });
  }

  bool writeBold(int row, const QStringList& texts) override {
    if (texts.isEmpty()) return true;
    return guarded([&] {
      Sequence<Any> line(sal_Int32(texts.size()));
      Any* a = line.getArray();
      for (int k = 0; k < texts.size(); ++k) a[k] <<= ou(texts[k]);
      Reference<css::table::XCellRange> range =
          m_sheet->getCellRangeByPosition(0, row - 1, sal_Int32(texts.size()) - 1, row - 1);
      Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)
          ->setDataArray(Sequence<Sequence<Any>>(&line, 1));
      Reference<css::beans::XPropertySet>(range, UNO_QUERY_THROW)
          ->setPropertyValue("CharWeight", Any(kBold));
    });
  }

  // The whole row goes over in one call. Cells that a single call cannot
  // fill as the cell methods would (formulas) follow one by one, then the
  // number formats of the row's logical and date cells, neighbours of one
  // format in one call: every row written is whole, also when a later one
  // fails.
  bool writeRow(int row, const std::vector<Cell>& cells) override {
    if (cells.empty()) return true;
    return guarded([&] {
      Sequence<Any> line(sal_Int32(cells.size()));
      Any* a = line.getArray();
      std::vector<sal_Int32> formats(cells.size(), 0);
      bool formulas = false;
      for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& c = cells[k];
        // An empty text leaves its cell alone, as a cell that is not written.
        a[k] <<= OUString();
        switch (c.kind) {
          case Cell::Kind::Text:
            a[k] <<=
                ou(c.text.startsWith(QLatin1Char('\'')) ? QStringLiteral("'") + c.text : c.text);
            break;
          case Cell::Kind::Number:
            a[k] <<= c.number;
            break;
          case Cell::Kind::Logical:
            a[k] <<= c.logical ? 1.0 : 0.0;
            formats[k] = kLogicalFormat;
            break;
          case Cell::Kind::Date:
            // Calc counts days from 1899-12-30, as automation dates do.
            if (!c.date.isNull()) a[k] <<= double(QDate(1899, 12, 30).daysTo(c.date));
            formats[k] = kDateFormat;
            break;
          case Cell::Kind::DateTime:
            a[k] <<= ou(c.text);  // as setString takes it
            break;
          case Cell::Kind::Formula:
            formulas = true;
            break;
          case Cell::Kind::None:
            break;
        }
      }
      const sal_Int32 r = row - 1;
      Reference<css::table::XCellRange> range =
          m_sheet->getCellRangeByPosition(0, r, sal_Int32(cells.size()) - 1, r);
      Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)
          ->setDataArray(Sequence<Sequence<Any>>(&line, 1));
      if (formulas) {
        for (size_t k = 0; k < cells.size(); ++k) {
          if (cells[k].kind != Cell::Kind::Formula) continue;
          m_sheet->getCellByPosition(sal_Int32(k), r)->setFormula(ou(cells[k].text));
        }
      }
      for (size_t k = 0; k < cells.size();) {
        size_t end = k + 1;
        while (end < cells.size() && formats[end] == formats[k]) ++end;
        if (formats[k] != 0) {
          Reference<css::beans::XPropertySet>(
              m_sheet->getCellRangeByPosition(sal_Int32(k), r, sal_Int32(end) - 1, r),
              UNO_QUERY_THROW)
              ->setPropertyValue("NumberFormat", Any(formats[k]));
        }
        k = end;
      }
    });
  }

  bool fitColumns(int columns) override {
    return guarded([&] {
      Reference<css::table::XColumnRowRange> cr(m_sheet, UNO_QUERY_THROW);
      Reference<css::container::XIndexAccess> cols(cr->getColumns(), UNO_QUERY_THROW);
      for (int c = 0; c < columns; ++c) {
        Reference<css::beans::XPropertySet>(cols->getByIndex(c), UNO_QUERY_THROW)
            ->setPropertyValue("OptimalWidth", Any(true));
      }
    });
  }

  bool end() override {
    // Letting go of the references leaves the document open in the office.
    m_sheet.clear();
    m_doc.clear();
    m_smgr.clear();
    m_remote.clear();
    return true;
  }

  ExportFailure failure() const override { return m_failure; }

 private:
  // Runs calls on the office; a failing call (the office went away, or it
  // refused) stops the export with its message.
  template <class F>
  bool guarded(F f) {
    try {
      if (!m_sheet.is() && !m_doc.is()) throw css::uno::RuntimeException("no document");
      f();
      return true;
    } catch (const css::uno::Exception& e) {
      m_failure = {
          QStringLiteral("Error: the export to OpenOffice Calc stopped.\r\n") + qs(e.Message),
          QString::fromLatin1(kErrorTitle)};
    } catch (const std::exception& e) {
      m_failure = {QStringLiteral("Error: the export to OpenOffice Calc stopped.\r\n") +
                       QString::fromLocal8Bit(e.what()),
                   QString::fromLatin1(kErrorTitle)};
    }
    return false;
  }

  // The office in its own session, as a detached start would put it; its
  // process is watched so that a failed start shows at once.
  static QProcess* startOffice(const QString& program, const QStringList& args) {
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    p->setChildProcessModifier([] { ::setsid(); });
    p->start();
    if (p->waitForStarted()) return p;
    delete p;
    return nullptr;
  }

  // The started office ended with an error or a crash.
  static bool failed(QProcess* p) {
    if (p->state() != QProcess::NotRunning) p->waitForFinished(0);
    return p->state() == QProcess::NotRunning &&
           (p->exitStatus() == QProcess::CrashExit || p->exitCode() != 0);
  }

  // An office that still runs stays running after the export and after the
  // program: its process object goes only once the office has ended, since
  // deleting it would end the office.
  static void letGo(QProcess* p) {
    if (p->state() == QProcess::NotRunning) {
      delete p;
      return;
    }
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  }

  // Starts (or joins) the office and opens the bridge to it, giving up
  // after the time limit, or at once when the started office fails, so that
  // an office that never answers cannot hang the program.
  bool connect() {
    try {
      const Reference<css::uno::XComponentContext> local = localContext();
      static std::atomic<int> serial{0};
      const QString pipe =
          QStringLiteral("kovrin_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial++);
      const QString program = m_settings.officeProgram.isEmpty()
                                  ? QStringLiteral(KOVRIN_OFFICE_PROGRAM_DIR "/soffice")
                                  : m_settings.officeProgram;
      QStringList args{QStringLiteral("--nologo"), QStringLiteral("--nodefault"),
                       QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")};
      args << m_settings.officeArgs;
      args << QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe);
      QProcess* office = startOffice(program, args);
      if (!office) return false;

      Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
      const OUString url =
          ou(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe));
      // An office that takes the connection but never answers would block
      // resolve() for good, so it runs on a thread of its own that is left
      // behind when the time is up.
      struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> givenUp{false};
        Reference<css::uno::XComponentContext> remote;
      };
      auto shared = std::make_shared<Shared>();
      const int limitMs = m_settings.connectTimeoutMs;
      std::thread([shared, resolver, url, limitMs] {
        Reference<css::uno::XComponentContext> remote;
        QDeadlineTimer deadline(limitMs);
        for (;;) {
          try {
            remote.set(resolver->resolve(url), UNO_QUERY_THROW);
            break;
          } catch (const css::uno::Exception&) {
            // Not listening yet, or a bridge that went down while the
            // office set up its acceptor: try again until the limit.
            if (deadline.hasExpired() || shared->givenUp) break;
            QThread::msleep(100);
          }
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->remote = remote;
        shared->finished = true;
        shared->done.notify_all();
      }).detach();
      // Meanwhile the windows paint and timers run; input waits, and meets
      // the modal progress window when it comes through. An office that
      // ended with a failure is not waited for; one that ended well has
      // handed over to an office already running, which is.
      const QDeadlineTimer deadline(limitMs + 5000);
      std::unique_lock<std::mutex> lock(shared->mutex);
      while (!shared->finished) {
        if (failed(office) || deadline.hasExpired()) {
          shared->givenUp = true;
          break;
        }
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        shared->done.wait_for(lock, std::chrono::milliseconds(20),
                              [&] { return shared->finished; });
      }
      lock.unlock();
      letGo(office);
      if (!shared->finished) return false;
      m_remote = shared->remote;
      if (!m_remote.is()) return false;
      m_smgr = m_remote->getServiceManager();
      return m_smgr.is();
    } catch (const css::uno::Exception&) {
      return false;
    }
  }

  CalcSettings m_settings;
  Reference<css::uno::XComponentContext> m_remote;
  Reference<css::lang::XMultiComponentFactory> m_smgr;
  Reference<css::sheet::XSpreadsheetDocument> m_doc;
  Reference<css::sheet::XSpreadsheet> m_sheet;
  ExportFailure m_failure;
};

}  // namespace

}  // namespace kovrin

extern "C" Q_DECL_EXPORT kovrin::Exporter* kovrinCreateCalcExporter(
    const kovrin::CalcSettings& settings) {
  // The bridge writes to a pipe that the office may close at any time (the
  // user quits it during an export): that must end in an error, not end
  // the program.
  std::signal(SIGPIPE, SIG_IGN);
  return new kovrin::CalcExporter(settings);
}
