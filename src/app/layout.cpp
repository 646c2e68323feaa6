#include "app/layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include "app/mform.h"
#include "common/appstate.h"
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

}  // namespace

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
      name.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : name;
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

  // The status bar docks along the bottom of the client area.
  if (QStatusBar* bar = c.StatusBar) {
    const int h = bar->sizeHint().height();
    bar->setGeometry(0, form->height() - h, form->width(), h);
  }
}

}  // namespace kovrin
