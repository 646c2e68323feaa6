#pragma once

#include <QLabel>

namespace kovrin::kit {

// A label that shows its whole text where it fits, else the text cut with an
// ellipsis at its end, and then the whole text as its tool tip. text() stays
// whole; the dynamic property "shown" holds the text as drawn.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Takes a new text or size into account at once, not only at the next paint.
  void fitText();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
};

}  // namespace kovrin::kit
