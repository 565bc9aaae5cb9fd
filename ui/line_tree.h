#pragma once
// The line tree `vt1`: a flat report list of line records with four columns.
//
// Contract for the behaviour and the frontends:
// - Rows own their `ps` records. Every row gets a handle (a number never
//   reused in the process, 0 meaning none). clear() releases all rows; their
//   handles then stay dead: find() returns null and update() does nothing, so
//   work that names a row (a latency result posted to the GUI thread, the line
//   being dialled) notices that a refill released it.
// - Rows are kept in visible order; index 0 is the top row. Iterate with
//   range-for (yields const Row&) or by index; handles() gives a snapshot.
// - Columns: 0 line name, 1 delay, 2 online rate, 3 mode-2 support; each with
//   a title, a width in pixels and a display position (the user may resize
//   and reorder them).
// - Sort: a column (-1 none) and a direction. Nothing sorts implicitly; fills
//   keep the order rows were added. sort() orders the rows by the sort
//   column's key, ascending or descending, and is stable: rows with equal keys
//   keep their current order. Keys: name, online rate and mode-2 text compare
//   byte by byte (code point order for UTF-8), case-sensitive, no locale; the
//   delay compares as an integer, a text that is not one ("NA", failure texts)
//   counting as 37000000, after every measured delay.
// - Focus: at most one focused row (the highlighted one).
// - Every change calls the observer (Control::setObserver) so a frontend
//   redraws; inside a Batch the observer runs once, when the batch ends.
// - revisions() lets a frontend that mirrors the rows catch up after any
//   number of changes in proportion to what changed, not to the list.
// - User input: headerClick, clickRow, dblClickRow and keyPress are what a
//   frontend calls; they run the handlers below and are ignored while the
//   tree is disabled.
// GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/line_record.h"
#include "ui/control.h"

namespace zavik::ui {

enum class SortDirection { Ascending, Descending };

class LineTree : public Control {
 public:
  using Handle = std::uint64_t;
  static constexpr int kColumns = 4;
  static constexpr int kNameColumn = 0, kDelayColumn = 1, kOnlineRateColumn = 2, kModeColumn = 3;
  // Sort key of a delay text that is not an integer.
  static constexpr long long kUnmeasuredDelay = 37000000;

  struct Row {
    Handle handle;
    ps record;
  };
  struct Column {
    std::string title;
    int width;
    int position;  // display position, 0 = leftmost
  };

  // Counters of what happened to the rows. A frontend keeps the values it
  // last saw: rows past its own count were added at the end; a new `released`
  // means the rows it shows are gone (a refill); a new `sorted`, the same rows
  // in another order; `updated` counts update() calls, `lastUpdated` names
  // the row of the latest one.
  struct Revisions {
    std::uint64_t released = 0, sorted = 0, updated = 0;
    Handle lastUpdated = 0;
  };

  // Holds the observer back while many changes are made (a fill): it runs
  // once when the outermost batch ends, if anything changed.
  class Batch {
   public:
    explicit Batch(LineTree& tree) : tree_(tree) { ++tree_.batchDepth_; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    LineTree& tree_;
  };

  explicit LineTree(std::string name = "vt1");

  // Columns.
  const Column& column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
  std::array<std::string, kColumns> columnTitles() const;
  void setColumnTitles(const std::array<std::string, kColumns>& titles);
  void setColumnWidth(int index, int width);
  // Positions must be a permutation of 0..3; anything else is ignored.
  void setColumnPositions(const std::array<int, kColumns>& positions);
  // The text a cell shows.
  static const std::string& cellText(const ps& record, int column);

  // Rows.
  void clear();
  Handle addRow(ps record);
  std::size_t rowCount() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  Handle handleAt(std::size_t index) const { return index < rows_.size() ? rows_[index]->handle : 0; }
  const ps& recordAt(std::size_t index) const { return rows_.at(index)->record; }
  // Position in visible order, or nothing for a released or unknown handle.
  std::optional<std::size_t> indexOf(Handle handle) const;
  // The row's record, or null once the row was released.
  const ps* find(Handle handle) const;
  // Changes a live row's record and redraws; false (nothing done) when released.
  bool update(Handle handle, const std::function<void(ps&)>& change);
  std::vector<Handle> handles() const;
  const Revisions& revisions() const { return revisions_; }

  class const_iterator {
   public:
    using Inner = std::vector<std::unique_ptr<Row>>::const_iterator;
    explicit const_iterator(Inner it) : it_(it) {}
    const Row& operator*() const { return **it_; }
    const Row* operator->() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

   private:
    Inner it_;
  };
  const_iterator begin() const { return const_iterator(rows_.begin()); }
  const_iterator end() const { return const_iterator(rows_.end()); }

  // Focus.
  Handle focused() const { return focused_; }
  const ps* focusedRecord() const { return find(focused_); }
  // Focuses a live row; 0 or a released handle clears the focus.
  void setFocused(Handle handle);

  // Sorting.
  int sortColumn() const { return sortColumn_; }
  SortDirection sortDirection() const { return sortDirection_; }
  // Sets column (-1..3) and direction without sorting.
  void setSort(int column, SortDirection direction);
  // Re-sorts the rows by the sort column; nothing when it is -1.
  void sort();
  // The integer a delay text sorts by.
  static long long delayKey(const std::string& delay);

  // User input.
  std::function<void(int column)> onHeaderClick;
  std::function<void()> onClick;
  std::function<void()> onDblClick;
  std::function<void(char key)> onKeyPress;
  void headerClick(int column);
  // A click on a row focuses it, then runs onClick (likewise for a double click).
  void clickRow(Handle handle);
  void dblClickRow(Handle handle);
  void keyPress(char key);

 private:
  // Every change of the tree's own data ends here: the observer now, or
  // when the batch ends.
  void notify();
  template <class T, class U>
  void assign(T& field, U&& value) {
    if (field == value) return;
    field = std::forward<U>(value);
    notify();
  }

  std::array<Column, kColumns> columns_;
  std::vector<std::unique_ptr<Row>> rows_;  // visible order
  std::unordered_map<Handle, Row*> byHandle_;
  Handle nextHandle_ = 1;
  Handle focused_ = 0;
  int sortColumn_ = kDelayColumn;
  SortDirection sortDirection_ = SortDirection::Ascending;
  Revisions revisions_;
  int batchDepth_ = 0;
  bool heldBack_ = false;  // a change happened inside the batch
};

}  // namespace zavik::ui
