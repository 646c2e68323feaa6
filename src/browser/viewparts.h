#pragma once

// The grid's header and its cell editor.

#include <QAbstractItemDelegate>
#include <QHeaderView>

namespace kovrin {

// A header that draws its sort images right of the text.
QHeaderView* makeBrowseHeader(QWidget* parent);
// The in-place editor of one cell of a BrowseModel.
QAbstractItemDelegate* makeFieldDelegate(QObject* parent);

}  // namespace kovrin
