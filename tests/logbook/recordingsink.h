#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "logbook/run.h"

namespace kovrin::test {

// Everything a run reports, in order; tests that need more derive from it.
class RecordingSink : public RunSink {
 public:
  struct Mark {
    char kind;  // 's' start, 'p' progress, 'e' end
    double n = 0, t = 0;
  };
  void progressStart() override { marks.push_back({'s'}); }
  void progress(double n, double t) override { marks.push_back({'p', n, t}); }
  void progressEnd() override { marks.push_back({'e'}); }
  void setResults(const QString& text) override { results = text; }
  void appendResults(const QString& text) override { results += text; }
  void warning(const QString& text) override { warnings << text; }
  void error(const QString& text, const QString& title) override {
    errors << text;
    errorTitles << title;
  }
  void waiting() override { ++waits; }
  void finished() override { ++finishedCalls; }

  // The (n, t) of every progress mark.
  std::vector<std::pair<double, double>> steps() const {
    std::vector<std::pair<double, double>> out;
    for (const Mark& m : marks)
      if (m.kind == 'p') out.emplace_back(m.n, m.t);
    return out;
  }

  std::vector<Mark> marks;
  QString results;
  QStringList warnings, errors, errorTitles;
  int waits = 0;
  int finishedCalls = 0;
};

}  // namespace kovrin::test
