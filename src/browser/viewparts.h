#pragma once

// The grid's header and its cell editor.

#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace kovrin {

// A header that draws its sort images right of the text.
QHeaderView* makeBrowseHeader(QWidget* parent);

// The in-place editor of one cell of a BrowseModel. A typed text reaches
// the table when the edit ends (Enter, Tab, a click elsewhere); one that the
// field or the table refuses leaves the editor open with the text after the
// box, to be corrected or given up with Escape.
class FieldDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The editor open now, or nullptr.
  QWidget* openEditor() const { return m_open; }
  // Writes what the editor holds, unless unchanged; false after the box
  // when it was refused. With tell false a text refused just before is
  // refused again without a second box.
  bool commit(QWidget* editor, bool tell);
  // Whether the editor holds a text that was refused.
  bool refused(const QWidget* editor) const;
  // After a text was written.
  std::function<void()> written;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  mutable QPointer<QWidget> m_open;
  bool m_telling = false;  // our own box has taken the focus
};

}  // namespace kovrin
