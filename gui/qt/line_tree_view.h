#pragma once
// The line tree vt1 as a flat report list: four columns with the model's
// titles, widths and order (the user may resize and drag them), the sort
// mark of the model's sort column in the header, rows painted by the tree's
// painting rule, and the pop-up menu linemenu.
//
// The Qt model below is a window on ui::LineTree: it keeps the row handles
// in display order and turns the tree's changes into Qt's notifications
// (value changes, re-sorts that keep the rows, refills).
#include <QAbstractTableModel>
#include <QTreeView>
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
  // Brings the rows in step with the tree after one of its changes.
  void refresh();

 private:
  ui::LineTree& tree_;
  std::vector<ui::LineTree::Handle> rows_;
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
