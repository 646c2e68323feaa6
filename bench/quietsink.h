#pragma once

#include <QString>
#include <QStringList>

#include "logbook/run.h"

namespace kovrin::bench {

// The run's reports go nowhere; a box would be a fault of the set-up.
class QuietSink : public RunSink {
 public:
  void progressStart() override {}
  void progress(double, double) override {}
  void progressEnd() override {}
  void setResults(const QString&) override {}
  void appendResults(const QString&) override {}
  void warning(const QString& text) override { boxes << text; }
  void error(const QString& text, const QString&) override { boxes << text; }
  void finished() override {}
  QStringList boxes;
};

}  // namespace kovrin::bench
