/*
 * Shows a ui::LineTree in a QTreeView. LineTreeModel mirrors the tree's handles in display order,
 * with a map from handle back to row. refresh compares the tree's revision counters with the ones
 * it saw last and picks the cheapest Qt notice: a reset, appended rows, a layout change or
 * repaints. LineTreeView sets up a flat, unselectable list and forwards header clicks, resizes,
 * moves, row clicks, keyboard focus and keys to the tree. On each tree change it refreshes the
 * model and brings the header and current row back in step, with syncing_ set so its own signals
 * are not sent back to the tree.
 */
#include "gui/qt/line_tree_view.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <unordered_map>

#include "catalogue/line_paint.h"
#include "gui/qt/text.h"

namespace zavik::gui {

// Handles, revisions, focus and titles are taken at construction, so the first refresh reports
// only later changes.
LineTreeModel::LineTreeModel(ui::LineTree& tree, QObject* parent) : QAbstractTableModel(parent), tree_(tree) {
  rows_ = tree_.handles();
  for (size_t i = 0; i < rows_.size(); ++i) rowOf_[rows_[i]] = static_cast<int>(i);
  seen_ = tree_.revisions();
  focused_ = tree_.focused();
  titles_ = tree_.columnTitles();
}

int LineTreeModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LineTreeModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ui::LineTree::kColumns;
}

ui::LineTree::Handle LineTreeModel::handleAt(int row) const {
  // Rows out of range give handle 0, which every caller here treats as no row.
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : 0;
}

int LineTreeModel::rowOf(ui::LineTree::Handle handle) const {
  auto it = rowOf_.find(handle);
  return it == rowOf_.end() ? -1 : it->second;
}

QVariant LineTreeModel::data(const QModelIndex& index, int role) const {
  const ui::LineTree::Handle handle = handleAt(index.row());
  // A handle the tree no longer finds gives an empty value for every role.
  const ui::ps* row = handle ? tree_.find(handle) : nullptr;
  if (!row) return {};
  const int column = index.column();
  if (role == Qt::DisplayRole) return qs(ui::LineTree::cellText(*row, column));
  if (role != Qt::BackgroundRole && role != Qt::ForegroundRole && role != Qt::FontRole) return {};
  // Colour and boldness come from one painting call that is told whether this row is focused; that
  // is how the highlight is drawn without a selection.
  const catalogue::CellPaint paint = catalogue::vt1DrawText(*row, column, handle == tree_.focused());
  switch (role) {
    case Qt::BackgroundRole:
      if (paint.background) return QBrush(*toQColor(*paint.background));
      return {};
    case Qt::ForegroundRole:
      if (paint.fontColor) return QBrush(*toQColor(*paint.fontColor));
      return {};
    // Only FontRole reaches this branch; an empty value keeps the view's own font.
    default: {
      if (!paint.bold) return {};
      QFont font;
      font.setBold(true);
      return font;
    }
  }
}

QVariant LineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ui::LineTree::kColumns)
    return {};
  return qs(tree_.column(section).title);
}

void LineTreeModel::refresh() {
  const ui::LineTree::Revisions& now = tree_.revisions();
  const size_t count = tree_.rowCount();
  // Rows released, or added and sorted since the last look (a batch): which
  // rows are new is not worth working out; show the tree afresh.
  if (now.released != seen_.released || count < rows_.size() || (now.sorted != seen_.sorted && count != rows_.size())) {
    reset();
  } else {
    if (count > rows_.size()) appendNewRows();
    if (now.sorted != seen_.sorted) rearrange();
    // A rise of exactly one means only lastUpdated changed: seen 7 and now 8 repaints one row, now
    // 10 repaints all.
    if (now.updated == seen_.updated + 1)
      repaintRow(now.lastUpdated);
    else if (now.updated != seen_.updated)
      repaintAll();
  }
  // seen_ moves on only after every step has used the old counters.
  seen_ = now;
  followFocusAndTitles();
}

void LineTreeModel::reset() {
  // The handles and the map are rebuilt between begin and end, so views never read a half-built
  // state.
  beginResetModel();
  rows_ = tree_.handles();
  rowOf_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) rowOf_[rows_[i]] = static_cast<int>(i);
  endResetModel();
}

void LineTreeModel::appendNewRows() {
  // The tree adds rows at the end only.
  const size_t count = tree_.rowCount();
  // With 10 rows shown and a tree of 13, rows 10 to 12 are announced and then filled from the
  // tree.
  beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(count) - 1);
  for (size_t i = rows_.size(); i < count; ++i) {
    rows_.push_back(tree_.handleAt(i));
    rowOf_[rows_.back()] = static_cast<int>(i);
  }
  endInsertRows();
}

void LineTreeModel::rearrange() {
  // A re-sort: the same rows in another order. The view keeps its scroll
  // position and its current row, and lays out and repaints all rows.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<ui::LineTree::Handle> now = tree_.handles();
  std::unordered_map<ui::LineTree::Handle, int> newRow;
  newRow.reserve(now.size());
  for (size_t i = 0; i < now.size(); ++i) newRow[now[i]] = static_cast<int>(i);
  // The view's persistent indexes, including its current row, are moved from each old row via its
  // handle to that handle's new row, so they stay on the same lines.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  // For example, the handle at old row 3 sorted to the top turns index (3,c) into (0,c).
  for (const QModelIndex& i : before) after << index(newRow[rows_[static_cast<size_t>(i.row())]], i.column());
  rows_ = std::move(now);
  rowOf_ = std::move(newRow);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LineTreeModel::repaintRow(ui::LineTree::Handle handle) {
  const int row = rowOf(handle);
  // Unknown handles, 0 among them, have row -1 and repaint nothing.
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void LineTreeModel::repaintAll() {
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void LineTreeModel::followFocusAndTitles() {
  // The focused row is painted as the highlight: the old and the new one
  // change colour.
  if (tree_.focused() != focused_) {
    // The old row is repainted before focused_ changes, since rowOf needs the old handle.
    repaintRow(focused_);
    focused_ = tree_.focused();
    repaintRow(focused_);
  }
  for (int i = 0; i < ui::LineTree::kColumns; ++i) {
    const std::string& title = tree_.column(i).title;
    // Only titles that really changed emit headerDataChanged.
    if (titles_[static_cast<size_t>(i)] == title) continue;
    titles_[static_cast<size_t>(i)] = title;
    emit headerDataChanged(Qt::Horizontal, i, i);
  }
}

LineTreeView::LineTreeView(ui::LineTree& tree, Binder& binder, QMenu* popup, QWidget* parent)
    : QTreeView(parent), tree_(tree), model_(new LineTreeModel(tree, this)) {
  setObjectName(qs(tree.name()));
  setModel(model_);
  // A flat report list: no tree decoration, whole rows; the model's focused
  // row is the highlight, painted by the painting rule, not by a selection.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);  // the model sorts; the header only shows its mark

  QHeaderView* h = header();
  h->setSectionsClickable(true);
  h->setSectionsMovable(true);
  h->setFirstSectionMovable(true);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setStretchLastSection(false);
  h->setSortIndicatorShown(true);
  h->setHighlightSections(false);

  // User actions on the header and the rows go to the model.
  QObject::connect(h, &QHeaderView::sectionClicked, binder.context(), [this](int column) {
    tree_.headerClick(column);
    syncHeader();  // the header flipped its own mark; the model's counts
  });
  QObject::connect(h, &QHeaderView::sectionResized, binder.context(), [this](int column, int, int size) {
    // Resizes made by syncHeader are not written back to the tree as if the user made them.
    if (!syncing_) tree_.setColumnWidth(column, size);
  });
  QObject::connect(h, &QHeaderView::sectionMoved, binder.context(), [this](int, int, int) {
    if (syncing_) return;
    std::array<int, ui::LineTree::kColumns> positions{};
    // positions[i] is the visual slot of logical column i; the whole arrangement is sent at each
    // move.
    for (int i = 0; i < ui::LineTree::kColumns; ++i) positions[static_cast<size_t>(i)] = header()->visualIndex(i);
    tree_.setColumnPositions(positions);
  });
  QObject::connect(this, &QAbstractItemView::clicked, binder.context(), [this](const QModelIndex& index) {
    // A click on no row gives handle 0 and is ignored.
    if (auto handle = model_->handleAt(index.row())) tree_.clickRow(handle);
  });
  QObject::connect(this, &QAbstractItemView::doubleClicked, binder.context(), [this](const QModelIndex& index) {
    if (auto handle = model_->handleAt(index.row())) tree_.dblClickRow(handle);
  });
  // Moving with the keyboard moves the tree's focus (no click handler runs).
  QObject::connect(selectionModel(), &QItemSelectionModel::currentRowChanged, binder.context(),
                   [this](const QModelIndex& current) {
                     // Without this guard, syncFocus's own setCurrentIndex would call setFocused
                     // back on the tree.
                     if (syncing_ || !current.isValid()) return;
                     if (auto handle = model_->handleAt(current.row())) tree_.setFocused(handle);
                   });
  if (popup) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested, binder.context(),
                     [this, popup](const QPoint& at) { popup->popup(viewport()->mapToGlobal(at)); });
  }

  // refresh runs first because syncFocus looks the focused handle up in the model's refreshed row
  // map.
  binder.observe(tree, this, [this] {
    syncing_ = true;
    model_->refresh();
    syncHeader();
    syncFocus();
    syncing_ = false;
  });
}

void LineTreeView::syncHeader() {
  // The earlier flag is restored and not cleared, so a call from inside the observer leaves
  // syncing_ set until the observer ends.
  const bool was = syncing_;
  syncing_ = true;
  QHeaderView* h = header();
  for (int i = 0; i < ui::LineTree::kColumns; ++i) {
    const auto& column = tree_.column(i);
    if (h->sectionSize(i) != column.width) h->resizeSection(i, column.width);
  }
  // Slots are filled left to right; moving a column into slot v pushes the others right and leaves
  // slots below v as placed.
  for (int visual = 0; visual < ui::LineTree::kColumns; ++visual) {
    for (int i = 0; i < ui::LineTree::kColumns; ++i) {
      if (tree_.column(i).position == visual && h->visualIndex(i) != visual) h->moveSection(h->visualIndex(i), visual);
    }
  }
  // Qt draws its ascending mark pointing down; the client's users know the
  // Windows list mark, which points up for ascending: show Qt's other mark.
  if (tree_.sortColumn() < 0)
    h->setSortIndicator(-1, Qt::AscendingOrder);
  else
    h->setSortIndicator(tree_.sortColumn(), tree_.sortDirection() == ui::SortDirection::Ascending
                                                ? Qt::DescendingOrder
                                                : Qt::AscendingOrder);
  syncing_ = was;
}

void LineTreeView::syncFocus() {
  const int row = model_->rowOf(tree_.focused());
  const QModelIndex current = currentIndex();
  if (row < 0) {
    // When the focused handle has no row, the current index is cleared so no old row stays
    // current.
    if (current.isValid()) selectionModel()->clearCurrentIndex();
    return;
  }
  // NoUpdate moves the current row without selecting anything, which keeps the painting rule the
  // only highlight.
  if (current.row() != row) selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void LineTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter goes to the tree as character 13 and is not passed on to Qt.
    tree_.keyPress(13);
    return;
  }
  const QString text = event->text();
  // Printable ASCII goes to the tree and also goes on to QTreeView below.
  if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x80)
    tree_.keyPress(static_cast<char>(text.at(0).unicode()));
  // Arrow keys reach QTreeView, which moves the current row; the currentRowChanged handler turns
  // that into the tree's focus.
  QTreeView::keyPressEvent(event);
}

}  // namespace zavik::gui
