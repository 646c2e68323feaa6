// The help reader on large user-edited help files against putting the same
// text into a document unformatted, measured in the same run. Each benchmark
// reports `ratio`: its time per iteration divided by the floor's (1.0 = as
// fast as QTextDocument::setPlainText of the text; for `shown`, as fast as a
// text box shown with the plain text), `floor_ms`, and `mb`, the size of the
// RTF file.
//
//   runs_in_one_paragraph/N: N runs of alternating bold and regular text in
//                            one paragraph (80,000 runs make 1.3 MB), read
//                            into a document.
//   runs_in_paragraphs/N:    the same runs, each in a paragraph of its own.
//   long_link/N:             one hyperlink field with an N-byte target and
//                            N bytes of result text.
//   shown/N:                 the help window opened on the one-paragraph file
//                            of N runs, shown and painted.
//   shown_file/<kind>:       the help window opened on a file that Qt's text
//                            box cannot lay out whole in reasonable time,
//                            shown, painted and scrolled to its end: tall
//                            (11,500 lines of 500 points), empty_paragraphs
//                            (500,000), plain_lines (500,000 lines of plain
//                            text), fonts_20000 and fonts_36000 (font-table
//                            entries, each used by one word), runs_250000
//                            and runs_4000000 (one paragraph of one-letter
//                            runs alternating \b and \b0: 1.1 and 18 MB) and
//                            line_10mb (one paragraph of 10 MB of words). Its
//                            floor is the text the window shows, set
//                            unformatted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <chrono>
#include <functional>
#include <string>

#include "help/help.h"
#include "help/largehelp.h"
#include "help/rtf.h"
#include "i18n/lang.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr const char* kHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";

// 16 bytes a run: the switch and the text.
std::string runs(int n, bool ownParagraphs) {
  std::string s = kHeader;
  for (int i = 0; i < n; ++i) {
    s += i % 2 ? "\\b0 " : "\\b1 ";
    char word[16];
    std::snprintf(word, sizeof word, "w%010d ", i);
    s += word;
    if (ownParagraphs) s += "\\par ";
  }
  return s + "}";
}

std::string longLink(int n) {
  std::string s = kHeader;
  s += "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/";
  s += std::string(std::size_t(n), 'a');
  s += "\"}}{\\fldrslt{";
  for (int i = 0; i < n; ++i) s += char('a' + i % 26);
  return s + "}}}}";
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The document's text set unformatted, the best of three.
double plainFloor(const QByteArray& rtf) {
  const QString text = rtfToDocument(rtf)->toPlainText();
  double best = 1e9;
  for (int i = 0; i < 3; ++i)
    best = std::min(best, seconds([&] {
                      QTextDocument doc;
                      doc.setPlainText(text);
                      benchmark::DoNotOptimize(doc.characterCount());
                    }));
  return best;
}

void report(benchmark::State& state, double total, double floor, const QByteArray& rtf) {
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = total / double(state.iterations()) / floor;
  state.counters["mb"] = double(rtf.size()) / 1e6;
}

void convert(benchmark::State& state, const std::string& bytes) {
  const QByteArray rtf = QByteArray::fromStdString(bytes);
  const double floor = plainFloor(rtf);
  double total = 0;
  for (auto _ : state)
    total += seconds([&] { benchmark::DoNotOptimize(rtfToDocument(rtf)->characterCount()); });
  report(state, total, floor, rtf);
}

void runs_in_one_paragraph(benchmark::State& state) {
  convert(state, runs(int(state.range(0)), false));
}
void runs_in_paragraphs(benchmark::State& state) {
  convert(state, runs(int(state.range(0)), true));
}
void long_link(benchmark::State& state) {
  convert(state, longLink(int(state.range(0))));
}

// The same text set unformatted into a box of the help window's kind, shown
// and painted: what Qt takes for a line of that length. The best of three.
double shownFloor(const QByteArray& rtf) {
  const QString text = rtfToDocument(rtf)->toPlainText();
  double best = 1e9;
  for (int i = 0; i < 3; ++i)
    best = std::min(best, seconds([&] {
                      QTextBrowser box;
                      box.setLineWrapMode(QTextEdit::NoWrap);
                      box.resize(520, 400);
                      box.setPlainText(text);
                      box.show();
                      box.repaint();
                      QApplication::processEvents();
                    }));
  return best;
}

void showFile(benchmark::State& state, const QByteArray& rtf) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  QFile f(helpFileName());
  f.open(QIODevice::WriteOnly);
  f.write(rtf);
  f.close();
  const double floor = shownFloor(rtf);
  double total = 0;
  for (auto _ : state) {
    total += seconds([] {
      SHOWHELP();
      hForm()->repaint();
      QApplication::processEvents();
      auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
      for (QScrollBar* bar : {box->verticalScrollBar(), box->horizontalScrollBar()})
        bar->setValue(bar->maximum());
      box->repaint();
      QApplication::processEvents();
    });
    CLOSEHELP();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QDir::setCurrent(old);
  report(state, total, floor, rtf);
}

void shown(benchmark::State& state) {
  showFile(state, QByteArray::fromStdString(runs(int(state.range(0)), false)));
}

using test::alternatingRuns;
using test::longLine;
using test::manyFonts;
using test::plainLines;
using test::repeated;

void shown_file(benchmark::State& state, const std::string& bytes) {
  showFile(state, QByteArray::fromStdString(bytes));
}

BENCHMARK(runs_in_one_paragraph)->Arg(10000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(runs_in_paragraphs)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(long_link)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);
BENCHMARK(shown)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, tall, "{\\rtf1\\fs1000 " + repeated("x\\par ", 11500) + "}")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, empty_paragraphs, "{\\rtf1 a" + repeated("\\par ", 500000) + "}")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, plain_lines, plainLines(500000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, fonts_20000, manyFonts(20000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, fonts_36000, manyFonts(36000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, runs_250000, alternatingRuns(250000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, runs_4000000, alternatingRuns(4000000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shown_file, line_10mb, longLine(10000000))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  kovrin::LANGINIT(LangStart{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
