#pragma once
// The main window (Tfrmmain): menus mm1, the area and line choice with the
// line tree vt1 and the search, the mode buttons, the action buttons, the game
// panel and web3 in the page control sPageControl1, the web panels web1 and
// web2, the status labels and the status bar StatusBar1. The tray menu
// taskmenu1 and the tree's pop-up linemenu are built here and handed to the
// tray and the tree.
#include <QMainWindow>

#include "gui/qt/binder.h"
#include "gui/qt/view_context.h"
#include "ui/main_window.h"

class QMenu;

namespace zavik::gui {

class LineTreeView;
class WebPanel;

class MainWindowView : public QMainWindow {
 public:
  MainWindowView(ui::MainWindow& window, const ViewContext& context, QWidget* parent = nullptr);
  ~MainWindowView() override;

  QMenu* trayMenu() const { return trayMenu_; }
  LineTreeView* lineTree() const { return tree_; }
  const std::vector<WebPanel*>& webPanels() const { return webPanels_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QWidget* buildChoicePanel();
  QWidget* buildGamePanel();
  QWidget* buildInfoPanel();

  ui::MainWindow& m_;
  ViewContext context_;
  Binder binder_;
  QMenu* trayMenu_ = nullptr;
  QMenu* lineMenu_ = nullptr;
  LineTreeView* tree_ = nullptr;
  std::vector<WebPanel*> webPanels_;
};

}  // namespace zavik::gui
