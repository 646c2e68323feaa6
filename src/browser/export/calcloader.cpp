#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "browser/export/export.h"

namespace kovrin {

namespace {

CalcSettings& settings() {
  static CalcSettings s;
  return s;
}

// Loads the plugin when the export starts, so that a missing plugin or a
// missing office ends in the same box as a service manager that cannot
// start.
class CalcLoader : public Exporter {
 public:
  bool start() override {
    const CalcSettings& s = settings();
    QLibrary lib(s.pluginFile.isEmpty() ? defaultCalcPluginFile() : s.pluginFile);
    // The plugin stays loaded for the rest of the run: the office's
    // libraries keep threads of their own.
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    auto factory = reinterpret_cast<CalcExporterFactory>(lib.resolve(kCalcFactorySymbol));
    if (!factory) {
      m_failure = {QString::fromLatin1(kNoOffice), QString::fromLatin1(kErrorTitle)};
      return false;
    }
    m_inner.reset(factory(s));
    if (!m_inner) {
      m_failure = {QString::fromLatin1(kNoOffice), QString::fromLatin1(kErrorTitle)};
      return false;
    }
    return m_inner->start();
  }
  bool writeBold(int row, const QStringList& texts) override {
    return m_inner->writeBold(row, texts);
  }
  bool writeRow(int row, const std::vector<Cell>& cells) override {
    return m_inner->writeRow(row, cells);
  }
  bool fitColumns(int columns) override { return m_inner->fitColumns(columns); }
  bool end() override { return m_inner->end(); }
  ExportFailure failure() const override { return m_inner ? m_inner->failure() : m_failure; }

 private:
  std::unique_ptr<Exporter> m_inner;
  ExportFailure m_failure;
};

}  // namespace

void setCalcSettings(const CalcSettings& s) {
  settings() = s;
}

const CalcSettings& calcSettings() {
  return settings();
}

QString defaultCalcPluginFile() {
#ifdef Q_OS_WIN
  const QString name = QStringLiteral("kovrin_calc.dll");
#else
  const QString name = QStringLiteral("libkovrin_calc.so");
#endif
  return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

#ifndef Q_OS_WIN
// On Windows the office's COM bridge serves instead (calccom.cpp).
std::unique_ptr<Exporter> makeCalcExporter() {
  return std::make_unique<CalcLoader>();
}
#endif

}  // namespace kovrin
