#pragma once
// The line tree vt1 as a flat report list: four columns with the model's
// titles, widths and order (the user may resize and drag them), the sort
// mark of the model's sort column in the header, rows painted by the tree's
// painting rule, and the pop-up menu linemenu.
//
// The Qt model below is a window on ui::LineTree: it keeps the row handles
// in display order and turns the tree's changes into Qt's notifications
// (rows added at the end, value changes, re-sorts that keep the rows,
// refills). It follows the tree's revision counters, so catching up costs
// what changed, not the whole list: a fill of n rows stays linear in n.
#include <QAbstractTableModel>
#include <QTreeView>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/qt/binder.h"
#include "ui/line_tree.h"

class QMenu;

namespace zavik::gui {

class LineTreeModel : public QAbstractTableModel {
 public:
  explicit LineTreeModel(ui::LineTree& tree, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  ui::LineTree::Handle handleAt(int row) const;
  int rowOf(ui::LineTree::Handle handle) const;
  // Brings the rows in step with the tree after any number of its changes.
  void refresh();

 private:
  void reset();
  void appendNewRows();
  void rearrange();
  void repaintRow(ui::LineTree::Handle handle);
  void repaintAll();
  void followFocusAndTitles();

  ui::LineTree& tree_;
  std::vector<ui::LineTree::Handle> rows_;
  std::unordered_map<ui::LineTree::Handle, int> rowOf_;
  // What the rows show, as of the last refresh.
  ui::LineTree::Revisions seen_;
  ui::LineTree::Handle focused_ = 0;
  std::array<std::string, ui::LineTree::kColumns> titles_;
};

class LineTreeView : public QTreeView {
 public:
  LineTreeView(ui::LineTree& tree, Binder& binder, QMenu* popup, QWidget* parent = nullptr);
  LineTreeModel* lineModel() const { return model_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void syncHeader();
  void syncFocus();

  ui::LineTree& tree_;
  LineTreeModel* model_;
  bool syncing_ = false;  // the view is being put in step with the model
};

}  // namespace zavik::gui
