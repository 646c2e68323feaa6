/*
 * Draws the label's text cut to the contents width with an ellipsis at the end. fitText stores the
 * cut text in the "shown" property and sets the whole text as the tool tip only when it was cut.
 * Painting, resizing and font changes each refit the text before it is used.
 */
#include "kit/elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace kovrin::kit {

void ElidedLabel::fitText() {
  const QString whole = text();
  const QString shown = fontMetrics().elidedText(whole, Qt::ElideRight, contentsRect().width());
  setProperty("shown", shown);
  const QString tip = shown == whole ? QString() : whole;
  // The tool tip is set only when it changes, so a refit on every paint causes no needless
  // tool-tip updates.
  if (toolTip() != tip) setToolTip(tip);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  fitText();
  QPainter p(this);
  style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(),
                        property("shown").toString(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  fitText();
}

void ElidedLabel::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  if (e->type() == QEvent::FontChange) fitText();
}

}  // namespace kovrin::kit
