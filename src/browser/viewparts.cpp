#include "browser/viewparts.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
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

// In-place editing of one cell; a refused text is reported once the editor
// has gone, so the box cannot steal the focus from a closing editor.
class FieldDelegate : public QStyledItemDelegate {
  static constexpr const char* kStartText = "kovrinStartText";

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* m = static_cast<const BrowseModel*>(index.model());
    const dbf::Field& f = m->field(index.column() + 1);
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("cellEditor"));
    e->setMaxLength(editLength(f));
    e->setFrame(false);
    return e;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    e->setText(index.data(Qt::EditRole).toString());
    e->setProperty(kStartText, e->text());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* m = static_cast<BrowseModel*>(model);
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // Nothing typed, nothing written: the field keeps its bytes.
    if (text == editor->property(kStartText).toString()) return;
    const QString why = m->writeField(m->recNoAt(index.row()), index.column() + 1, text);
    if (!why.isEmpty()) QTimer::singleShot(0, qApp, [why] { kit::msgStop(why, errorTitle()); });
  }
};

}  // namespace

QHeaderView* makeBrowseHeader(QWidget* parent) {
  return new BrowseHeader(Qt::Horizontal, parent);
}

QAbstractItemDelegate* makeFieldDelegate(QObject* parent) {
  return new FieldDelegate(parent);
}

}  // namespace kovrin
