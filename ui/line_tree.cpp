/*
 * Implements the line tree model. Rows live in a vector of unique_ptr in visible order, and
 * byHandle_ maps each live handle to its row, so a lookup by handle is one hash probe and a
 * released handle simply misses. Each change ends in notify(), which runs the observer at once or,
 * while a Batch is open, sets heldBack_ so the outermost Batch fires it once. setSort only records
 * the column and direction; sort() reorders the row pointers and leaves every record at its
 * address.
 */
#include "ui/line_tree.h"

#include <algorithm>
#include <utility>

#include "util/convert.h"

namespace zavik::ui {
namespace {

// Orders decorated rows by key and puts the rows in that order. The keys are
// computed once per row, so a sort of many rows parses each delay only once.
template <class Key, class KeyOf>
void sortRows(std::vector<std::unique_ptr<LineTree::Row>>& rows, bool ascending, KeyOf keyOf) {
  // Pairs each key with its row's current index; once sorted, the indices say which row goes
  // where.
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(keyOf(rows[i]->record), i);
  // stable_sort keeps rows with equal keys in their current order, in both
  // directions; the strict "<" is what a sort may rely on.
  if (ascending)
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  else
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  // Moves the pointers out in key order into a new vector. Every index appears exactly once, so
  // each row is moved once and none is left null.
  std::vector<std::unique_ptr<LineTree::Row>> sorted;
  sorted.reserve(rows.size());
  for (const auto& k : keyed) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

}  // namespace

// Each column starts at the display position equal to its index.
LineTree::LineTree(std::string name)
    : Control(std::move(name)),
      columns_{{{"线路名称", 170, 0}, {"延时(ms)", 80, 1}, {"在线率", 70, 2}, {"模式二", 60, 3}}} {}

LineTree::Batch::~Batch() {
  // Nested batches only decrement the depth; the outermost one runs the observer, and only if a
  // change set heldBack_.
  if (--tree_.batchDepth_ == 0 && tree_.heldBack_) {
    tree_.heldBack_ = false;
    tree_.changed();
  }
}

void LineTree::notify() {
  if (batchDepth_ > 0)
    heldBack_ = true;
  else
    changed();
}

std::array<std::string, LineTree::kColumns> LineTree::columnTitles() const {
  std::array<std::string, kColumns> titles;
  for (int i = 0; i < kColumns; ++i) titles[static_cast<std::size_t>(i)] = columns_[static_cast<std::size_t>(i)].title;
  return titles;
}

void LineTree::setColumnTitles(const std::array<std::string, kColumns>& titles) {
  for (std::size_t i = 0; i < titles.size(); ++i) columns_[i].title = titles[i];
  notify();
}

void LineTree::setColumnWidth(int index, int width) {
  // Out-of-range indices and negative widths are ignored; assign() notifies only when the width
  // really changes.
  if (index < 0 || index >= kColumns || width < 0) return;
  assign(columns_[static_cast<std::size_t>(index)].width, width);
}

void LineTree::setColumnPositions(const std::array<int, kColumns>& positions) {
  std::array<bool, kColumns> seen{};
  for (int p : positions) {
    // Any out-of-range or repeated position rejects the whole set. For example, {0,1,1,3} sees 1
    // twice and leaves every position unchanged.
    if (p < 0 || p >= kColumns || seen[static_cast<std::size_t>(p)]) return;
    seen[static_cast<std::size_t>(p)] = true;
  }
  for (std::size_t i = 0; i < positions.size(); ++i) columns_[i].position = positions[i];
  notify();
}

const std::string& LineTree::cellText(const ps& record, int column) {
  // Static so the reference returned for an unknown column outlives the call.
  static const std::string none;
  switch (column) {
    case kNameColumn: return record.name;
    case kDelayColumn: return record.delay;
    case kOnlineRateColumn: return record.onlinerate;
    case kModeColumn: return record.l2tpstatus;
    default: return none;
  }
}

void LineTree::clear() {
  // With nothing to release, there is no revision bump and no redraw.
  if (rows_.empty() && focused_ == 0) return;
  rows_.clear();
  byHandle_.clear();
  focused_ = 0;
  // Tells a mirroring frontend to drop its rows. Released handles stay dead because nextHandle_
  // keeps counting.
  ++revisions_.released;
  notify();
}

LineTree::Handle LineTree::addRow(ps record) {
  // Handles start at 1 and only grow, so 0 stays free to mean none.
  const Handle h = nextHandle_++;
  rows_.push_back(std::make_unique<Row>(Row{h, std::move(record)}));
  // The raw pointer stays valid across sorts, because only the unique_ptrs move, not the rows.
  byHandle_.emplace(h, rows_.back().get());
  notify();
  return h;
}

std::optional<std::size_t> LineTree::indexOf(Handle handle) const {
  // The map rejects dead handles in constant time; a live handle still needs a linear scan for its
  // position.
  if (!byHandle_.contains(handle)) return std::nullopt;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i]->handle == handle) return i;
  return std::nullopt;
}

const ps* LineTree::find(Handle handle) const {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : &it->second->record;
}

bool LineTree::update(Handle handle, const std::function<void(ps&)>& change) {
  auto it = byHandle_.find(handle);
  if (it == byHandle_.end()) return false;
  change(it->second->record);
  ++revisions_.updated;
  revisions_.lastUpdated = handle;
  notify();
  return true;
}

std::vector<LineTree::Handle> LineTree::handles() const {
  std::vector<Handle> out;
  out.reserve(rows_.size());
  for (const auto& r : rows_) out.push_back(r->handle);
  return out;
}

void LineTree::setFocused(Handle handle) { assign(focused_, byHandle_.contains(handle) ? handle : Handle{0}); }

void LineTree::setSort(int column, SortDirection direction) {
  if (column < -1 || column >= kColumns) return;
  sortColumn_ = column;
  sortDirection_ = direction;
  notify();
}

long long LineTree::delayKey(const std::string& delay) {
  // "42" sorts as 42, while "NA" becomes kUnmeasuredDelay, so unmeasured rows go last ascending
  // and first descending.
  if (auto v = util::tryToInt(delay)) return *v;
  return kUnmeasuredDelay;
}

void LineTree::sort() {
  // Fewer than two rows have no order to change, so there is no revision and no redraw.
  if (sortColumn_ < 0 || rows_.size() < 2) return;
  const bool ascending = sortDirection_ == SortDirection::Ascending;
  if (sortColumn_ == kDelayColumn) {
    sortRows<long long>(rows_, ascending, [](const ps& r) { return delayKey(r.delay); });
  } else {
    const int col = sortColumn_;
    // Text keys point into the records, which stay put while only the row
    // pointers move.
    sortRows<std::string_view>(rows_, ascending,
                               [col](const ps& r) { return std::string_view(cellText(r, col)); });
  }
  ++revisions_.sorted;
  notify();
}

void LineTree::headerClick(int column) {
  // Ignored while disabled or hidden, and for columns outside 0..3.
  if (!enabled() || !visible() || column < 0 || column >= kColumns) return;
  if (onHeaderClick) onHeaderClick(column);
}

void LineTree::clickRow(Handle handle) {
  if (!enabled() || !visible()) return;
  // Focus is set before the handler runs, so onClick can read focusedRecord().
  setFocused(handle);
  if (onClick) onClick();
}

void LineTree::dblClickRow(Handle handle) {
  if (!enabled() || !visible()) return;
  setFocused(handle);
  if (onDblClick) onDblClick();
}

void LineTree::keyPress(char key) {
  if (enabled() && visible() && onKeyPress) onKeyPress(key);
}

}  // namespace zavik::ui
