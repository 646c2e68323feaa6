/*
 * A meter widget that keeps a value clamped to a range and paints itself. The done part and the
 * rest are filled separately, with the percentage text in the opposite colour on each side.
 */
#include "kit/progressmeter.h"

#include <QPainter>
#include <algorithm>

namespace kovrin::kit {

ProgressMeter::ProgressMeter(QWidget* parent) : QWidget(parent) {
  // paintEvent fills every pixel, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressMeter::setRange(int minimum, int maximum) {
  m_min = minimum;
  // A maximum below the minimum becomes the minimum, which gives an empty range.
  m_max = std::max(minimum, maximum);
  m_value = std::clamp(m_value, m_min, m_max);
  update();
}

void ProgressMeter::setValue(int value) {
  m_value = std::clamp(value, m_min, m_max);
  // repaint paints before returning, unlike update, which waits for the event loop.
  if (isVisible()) repaint();
}

void ProgressMeter::setBackgroundColor(const QColor& c) {
  m_back = c;
  update();
}

void ProgressMeter::setForegroundColor(const QColor& c) {
  m_fore = c;
  update();
}

QString ProgressMeter::text() const {
  const int span = m_max - m_min;
  // The percentage is truncated: 1 of 0..3 gives 33%, and an empty range gives 0%.
  const int percent = span > 0 ? int(double(m_value - m_min) * 100.0 / span) : 0;
  return QString::number(percent) + QLatin1Char('%');
}

int ProgressMeter::doneWidth() const {
  const int span = m_max - m_min;
  if (span <= 0) return 0;
  // For example, width 150 and value 50 of 0..100 give 75 pixels.
  return int(double(width()) * double(m_value - m_min) / double(span));
}

QSize ProgressMeter::sizeHint() const {
  return {150, fontMetrics().height() + 6};
}

void ProgressMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect all = rect();
  const int done = doneWidth();
  const QRect doneRect(0, 0, done, height());
  const QRect restRect(done, 0, width() - done, height());
  const QString t = text();

  // Each half draws the whole centred text, clipped to itself, so the text
  // changes colour exactly where the bar does.
  p.fillRect(doneRect, m_back);
  p.fillRect(restRect, m_fore);
  p.save();
  p.setClipRect(doneRect);
  p.setPen(m_fore);
  p.drawText(all, Qt::AlignCenter, t);
  p.restore();
  p.setClipRect(restRect);
  p.setPen(m_back);
  p.drawText(all, Qt::AlignCenter, t);
}

}  // namespace kovrin::kit
