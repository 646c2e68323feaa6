#include "app/layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <climits>
#include <vector>

#include "app/appstate.h"
#include "app/mform.h"
#include "kit/datepicker.h"
#include "kit/progressmeter.h"

namespace kovrin {

namespace {

// Keeps the font of every existing window that has none of its own, so that
// a new default reaches only what is defined afterwards.
void pinWindowFonts() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->testAttribute(Qt::WA_SetFont)) continue;
    QFont f = w->font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
  }
}

// How a control of a row makes room where a text would be covered or cut.
// A button or check box too narrow for its text widens first.
enum class Give {
  Stay,    // moves only to the right, off the control on its left
  Shrink,  // a display: gives up width on either side
  Move,    // moves either way
};

struct Slot {
  QWidget* control;
  Give give;
  int gap;  // the room it keeps to the control on its left once it has to move
};

// The width at which a button or check box shows its whole text in its font,
// with the frame, margins or indicator that its style adds.
int textWidth(QWidget* c) {
  auto* b = qobject_cast<QAbstractButton*>(c);
  if (!b) return 0;
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const bool check = qobject_cast<QCheckBox*>(b) != nullptr;
  const auto room = check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
  const int overhead = b->width() - b->style()->subElementRect(room, &opt, b).width();
  const int margin = check ? 0 : b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
  return b->fontMetrics().horizontalAdvance(b->text()) + margin + overhead;
}

// Leaves a row as placed where every text fits; otherwise, from the right
// limit leftwards, a button too narrow for its text widens and the controls
// that then meet their right neighbour move left, and from the left edge
// rightwards a control that meets its left neighbour moves right. Displays
// give up width instead of moving. No gap is wider than maxGap.
void placeRow(const std::vector<Slot>& row, int right, int maxGap) {
  auto gapOf = [maxGap](const Slot& s) { return qMin(s.gap, maxGap); };
  int limit = right, gap = 0;
  for (auto it = row.rbegin(); it != row.rend(); ++it) {
    QRect g = it->control->geometry();
    if (it->give != Give::Shrink) g.setWidth(qMax(g.width(), textWidth(it->control)));
    if (it->give != Give::Stay && g.x() + g.width() > limit) {
      if (it->give == Give::Shrink)
        g.setRight(limit - gap - 1);
      else
        g.moveLeft(limit - gap - g.width());
    }
    it->control->setGeometry(g);
    limit = g.x();
    gap = gapOf(*it);
  }
  for (size_t i = 1; i < row.size(); ++i) {
    const QRect left = row[i - 1].control->geometry();
    QRect g = row[i].control->geometry();
    const int least = left.x() + left.width();
    if (g.x() >= least) continue;
    if (row[i].give == Give::Shrink)
      g.setLeft(qMin(least + gapOf(row[i]), g.right()));
    else
      g.moveLeft(least + gapOf(row[i]));
    row[i].control->setGeometry(g);
  }
}

// A row that overflows its right margin gives up the margin, then the width
// of its gaps, before a text is cut.
void fitRow(const std::vector<Slot>& row, int margin, int edge) {
  auto overflows = [&row](int right) {
    const QRect last = row.back().control->geometry();
    return last.x() + last.width() > right;
  };
  placeRow(row, edge - margin, INT_MAX);
  if (overflows(edge - margin)) placeRow(row, edge, INT_MAX);
  for (const int maxGap : {4, 1})
    if (overflows(edge)) placeRow(row, edge, maxGap);
}

}  // namespace

void fitTexts() {
  MainForm* form = mForm();
  if (!form) return;
  const MainControls& c = form->controls();

  const double W = windowBounds(form).width();
  const int gap = qMax(2, int(0.01 * W));
  const int margin = int(0.03 * W);  // as at the left edge
  const int edge = form->width();
  const struct {
    QWidget *label, *display, *choose, *edit;
  } rows[] = {{c.lsql, c.tsql, c.bsql, c.besql},
              {c.lmgr, c.tmgr, c.bmgr, c.bemgr},
              {c.lout, c.tout, c.bout, c.beout}};
  for (const auto& r : rows)
    fitRow({{r.label, Give::Stay, 0},
            {r.display, Give::Shrink, gap},
            {r.choose, Give::Move, gap},
            {r.edit, Give::Move, gap}},
           margin, edge);
  // The pickers keep their size; each stays behind its label.
  fitRow({{c.ldfrom, Give::Stay, 0},
          {c.dpfrom, Give::Move, 10},
          {c.ldto, Give::Move, gap},
          {c.dpto, Give::Move, 10},
          {c.cblotw, Give::Move, gap},
          {c.cbeqsl, Give::Move, gap}},
         margin, edge);
  fitRow({{c.brun, Give::Stay, 0},
          {c.pbproc, Give::Shrink, gap},
          {c.bhelp, Give::Move, gap},
          {c.bexit, Give::Move, gap}},
         margin, edge);
}

QString messageFontFamily(const QString& desktopFamily) {
  // A desktop without a font of its own names only the generic family, whose
  // usual face is much wider than the Windows fonts the layout was made for;
  // a face with Arial's metrics stands in where it is installed.
  static const char* const generic[] = {"", "Sans Serif", "sans-serif", "Sans"};
  for (const char* g : generic) {
    if (desktopFamily.compare(QLatin1String(g), Qt::CaseInsensitive) != 0) continue;
    const QString standIn = QStringLiteral("Liberation Sans");
    return QFontDatabase::hasFamily(standIn) ? standIn : desktopFamily;
  }
  return desktopFamily;
}

QFont appFont(bool bold) {
  QFont f(app().APPFONTNAME);
  f.setPointSize(int(app().APPFONTSIZE));
  f.setBold(bold);
  return f;
}

void setWindowSize(QWidget* w, int outerWidth, int outerHeight) {
  const QRect b = windowBounds(w);
  setWindowBounds(w, b.x(), b.y(), outerWidth, outerHeight);
}

void SETFONT(const QString& name, double size) {
  AppState& s = app();
  s.APPFONTNAME =
      name.isEmpty()
          ? messageFontFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
          : name;
  s.APPFONTSIZE = size < 6 ? 6 : size > 48 ? 48 : size;
  pinWindowFonts();
  QApplication::setFont(appFont());
}

void MFORMRESIZE() {
  MainForm* form = mForm();
  if (!form) return;
  const MainControls& c = form->controls();

  // Each correction raises the size event again, so the layout runs nested
  // for the corrected size before this run goes on with it.
  if (windowBounds(form).height() < MinFormHeight)
    setWindowSize(form, windowBounds(form).width(), MinFormHeight);
  if (windowBounds(form).width() < MinFormWidth)
    setWindowSize(form, MinFormWidth, windowBounds(form).height());
  const double W = windowBounds(form).width();
  const double H = windowBounds(form).height();

  SETFONT(app().APPFONTNAME, H * 0.0249 * app().SCRCORR);

  // Fractions stay real numbers; the window kit drops them when it moves.
  auto place = [](QWidget* c, double row, double col, double width, double height) {
    if (c) c->setGeometry(int(col), int(row), int(width), int(height));
  };
  auto placeLabel = [](QWidget* c, double row, double col) {
    if (!c) return;
    c->adjustSize();
    c->move(int(col), int(row));
  };
  auto move = [](QWidget* c, double row, double col) {
    if (c) c->move(int(col), int(row));
  };
  auto widthOf = [](QWidget* c) { return c ? double(c->width()) : 0.0; };

  const double leftCol = 0.03 * W;
  const double pathCol = 0.18 * W, pathW = 0.5 * W, pathH = 0.07 * H;
  const double chooseCol = 0.69 * W, editCol = 0.82 * W, buttonW = 0.12 * W, buttonH = 0.07 * H;

  placeLabel(c.lsql, 0.04 * H, leftCol);
  place(c.tsql, 0.03 * H, pathCol, pathW, pathH);
  place(c.bsql, 0.03 * H, chooseCol, buttonW, buttonH);
  place(c.besql, 0.03 * H, editCol, buttonW, buttonH);
  placeLabel(c.lmgr, 0.13 * H, leftCol);
  place(c.tmgr, 0.12 * H, pathCol, pathW, pathH);
  place(c.bmgr, 0.12 * H, chooseCol, buttonW, buttonH);
  place(c.bemgr, 0.12 * H, editCol, buttonW, buttonH);
  placeLabel(c.lout, 0.22 * H, leftCol);
  place(c.tout, 0.21 * H, pathCol, pathW, pathH);
  place(c.bout, 0.21 * H, chooseCol, buttonW, buttonH);
  place(c.beout, 0.21 * H, editCol, buttonW, buttonH);

  const double runRow = 0.77 * H;
  place(c.brun, runRow, leftCol, buttonW, buttonH);
  place(c.bhelp, runRow, 0.64 * W, buttonW, buttonH);
  place(c.bexit, runRow, 0.81 * W, buttonW, buttonH);
  place(c.pbproc, runRow, 0.18 * W, 0.42 * W, buttonH);

  // The date pickers keep their size; they follow their labels' widths.
  const double dateRow = 0.31 * H;
  QWidget* ldfrom = c.ldfrom;
  QWidget* ldto = c.ldto;
  placeLabel(ldfrom, 0.32 * H, leftCol);
  move(c.dpfrom, dateRow, leftCol + widthOf(ldfrom) + 10);
  placeLabel(ldto, 0.32 * H, 0.38 * W);
  move(c.dpto, dateRow, 0.38 * W + widthOf(ldto) + 10);
  place(c.tbres, 0.40 * H, leftCol, 0.9 * W, 0.34 * H);
  place(c.cblotw, dateRow, chooseCol, buttonW, buttonH);
  place(c.cbeqsl, dateRow, editCol, buttonW, buttonH);

  const QFont normal = appFont(false);
  const QFont bold = appFont(true);
  for (QWidget* w : std::initializer_list<QWidget*>{
           c.brun,   c.bhelp,  c.bexit, c.StatusBar, c.lsql,  c.tsql,   c.bsql,  c.besql,
           c.lmgr,   c.tmgr,   c.bmgr,  c.bemgr,     c.lout,  c.tout,   c.bout,  c.beout,
           c.ldfrom, c.dpfrom, c.ldto,  c.dpto,      c.tbres, c.cblotw, c.cbeqsl})
    w->setFont(w == c.bexit ? bold : normal);
  // The labels size themselves to their text in the new font.
  for (QWidget* w : std::initializer_list<QWidget*>{c.lsql, c.lmgr, c.lout, c.ldfrom, c.ldto})
    w->adjustSize();
  fitTexts();

  // The status bar docks along the bottom of the client area.
  if (QStatusBar* bar = c.StatusBar) {
    const int h = bar->sizeHint().height();
    bar->setGeometry(0, form->height() - h, form->width(), h);
  }
}

}  // namespace kovrin
