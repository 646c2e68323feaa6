#include "browser/viewparts.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTimer>

#include "browser/boxtext.h"
#include "browser/fieldtext.h"
#include "browser/model.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

// Header images stand right of the text. The style puts an image on the
// left and moves the text past it, so the header draws its image itself.
class BrowseHeader : public QHeaderView {
 public:
  using QHeaderView::QHeaderView;

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->icon = QIcon();
  }
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    const QIcon icon =
        model()
            ? model()->headerData(logicalIndex, orientation(), Qt::DecorationRole).value<QIcon>()
            : QIcon();
    if (icon.isNull()) return;
    const int side = 16;
    const QRect at(rect.right() - side - 3, rect.top() + (rect.height() - side) / 2, side, side);
    icon.paint(painter, at);
  }
};

}  // namespace

QHeaderView* makeBrowseHeader(QWidget* parent) {
  return new BrowseHeader(Qt::Horizontal, parent);
}

namespace {
constexpr const char* kStartText = "kovrinStartText";
constexpr const char* kRecNo = "kovrinRecNo";
constexpr const char* kField = "kovrinField";
constexpr const char* kRefused = "kovrinRefused";  // the text last refused
}  // namespace

QWidget* FieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
  auto* m = static_cast<const BrowseModel*>(index.model());
  const dbf::Field& f = m->field(index.column() + 1);
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("cellEditor"));
  e->setMaxLength(editLength(f));
  e->setFrame(false);
  // The record and field it edits, whatever the rows do meanwhile.
  e->setProperty(kRecNo, QVariant::fromValue(m->recNoAt(index.row())));
  e->setProperty(kField, index.column() + 1);
  m_open = e;
  return e;
}

void FieldDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  if (m_open == editor) m_open = nullptr;
  QStyledItemDelegate::destroyEditor(editor, index);
}

void FieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // Once only: what the user typed is not replaced by the stored value.
  if (editor->property(kStartText).isValid()) return;
  auto* e = static_cast<QLineEdit*>(editor);
  e->setText(index.data(Qt::EditRole).toString());
  e->setProperty(kStartText, e->text());
}

void FieldDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
  auto* e = static_cast<QLineEdit*>(editor);
  const_cast<FieldDelegate*>(this)->commit(editor, e->text() != e->property(kRefused).toString());
}

bool FieldDelegate::refused(const QWidget* editor) const {
  return editor && editor->property(kRefused).isValid();
}

bool FieldDelegate::commit(QWidget* editor, bool tell) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  auto* view = qobject_cast<QAbstractItemView*>(parent());
  auto* m = e && view ? qobject_cast<BrowseModel*>(view->model()) : nullptr;
  if (!m) return true;
  const QString text = e->text();
  // Nothing typed, nothing written: the field keeps its bytes.
  if (text == e->property(kStartText).toString()) {
    e->setProperty(kRefused, QVariant());
    return true;
  }
  if (!tell && text == e->property(kRefused).toString()) return false;
  const QString why =
      m->writeField(e->property(kRecNo).value<std::uint32_t>(), e->property(kField).toInt(), text);
  if (why.isEmpty()) {
    e->setProperty(kStartText, text);
    e->setProperty(kRefused, QVariant());
    if (written) written();
    return true;
  }
  e->setProperty(kRefused, text);
  m_telling = true;
  kit::msgStop(why, errorTitle());
  m_telling = false;
  QPointer<QLineEdit> back(e);
  QTimer::singleShot(0, e, [back] {
    if (back) back->setFocus(Qt::OtherFocusReason);
  });
  return false;
}

bool FieldDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QLineEdit*>(object);
  if (!editor) return QStyledItemDelegate::eventFilter(object, event);
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // A refused text stays in the editor; the key does nothing more.
        if (!commit(editor, true)) return true;
        break;
      default:
        break;
    }
  } else if (event->type() == QEvent::FocusOut) {
    if (m_telling) return true;
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    // Another program's window or a menu for a moment, or the window going
    // away: the edit waits; the window's close writes it or keeps it open.
    if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason ||
        !editor->window()->isVisible())
      return true;
    if (!commit(editor, true)) return true;
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace kovrin
