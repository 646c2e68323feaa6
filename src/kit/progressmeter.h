#pragma once

#include <QColor>
#include <QWidget>

namespace kovrin::kit {

// A progress bar painted by hand: the done part (from the left up to the
// value) is filled with the background colour and shows the percentage in the
// foreground colour, the rest the other way round. Setting the value paints at
// once, so the meter advances inside a loop that blocks the event loop.
class ProgressMeter : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressMeter(QWidget* parent = nullptr);

  void setRange(int minimum, int maximum);
  int minimum() const { return m_min; }
  int maximum() const { return m_max; }

  void setValue(int value);  // clamped to the range
  int value() const { return m_value; }

  void setBackgroundColor(const QColor& c);
  QColor backgroundColor() const { return m_back; }
  void setForegroundColor(const QColor& c);
  QColor foregroundColor() const { return m_fore; }

  // The whole percentage and a percent sign, e.g. "50%".
  QString text() const;
  // Width in pixels of the done part at the current size.
  int doneWidth() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  QColor m_back{210, 210, 210};
  QColor m_fore{255, 0, 0};
};

}  // namespace kovrin::kit
