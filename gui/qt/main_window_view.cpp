/*
 * Builds the Qt widgets of the main window model and ties each one to its model counterpart
 * through binder_. The constructor makes the menus first, then the banner, the choice, game and
 * info panels and the status bar. Last it sets an observer that carries the model's caption,
 * position, visibility and minimised state onto the window. The event overrides carry changes the
 * other way: a move, a minimise or restore, the close box and a bare Enter all go back into the
 * model, so each side follows the other.
 */
#include "gui/qt/main_window_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/qt/app_icon.h"
#include "gui/qt/line_tree_view.h"
#include "gui/qt/text.h"
#include "gui/qt/web_panel.h"

namespace zavik::gui {

MainWindowView::MainWindowView(ui::MainWindow& m, const ViewContext& context, QWidget* parent)
    : QMainWindow(parent), m_(m), context_(context), binder_(context.widgets) {
  setObjectName(qs(m.name()));
  setWindowIcon(appIcon());

  binder_.menuBar(m.mm1, menuBar());
  trayMenu_ = new QMenu(this);
  binder_.menu(m.taskmenu1, trayMenu_);
  // lineMenu_ has to exist before buildChoicePanel runs, because the line tree is given it there
  // as its pop-up menu; trayMenu_ is only built here and handed out through trayMenu().
  lineMenu_ = new QMenu(this);
  binder_.menu(m.linemenu, lineMenu_);

  auto* central = new QWidget(this);
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(6, 4, 6, 4);

  // The banner is held to 72 pixels high. webPanels_ gathers the three panels in build order: web1
  // here, then web3 and web2 inside buildGamePanel.
  auto* web1 = new WebPanel(m.web1, binder_, context.webEngine, central);
  web1->setFixedHeight(72);
  webPanels_.push_back(web1);
  root->addWidget(web1);

  auto* middle = new QHBoxLayout;
  // The choice panel keeps its own width (stretch 0) while the game panel takes all extra width;
  // the middle row takes the extra height, leaving the info panel at its natural size.
  middle->addWidget(buildChoicePanel(), 0);
  middle->addWidget(buildGamePanel(), 1);
  root->addLayout(middle, 1);
  root->addWidget(buildInfoPanel());
  setCentralWidget(central);

  // The status bar's two panels.
  auto* panel0 = new QLabel(this);
  auto* panel1 = new QLabel(this);
  panel0->setObjectName(QStringLiteral("StatusBar1.0"));
  panel1->setObjectName(QStringLiteral("StatusBar1.1"));
  panel0->setMinimumWidth(300);
  statusBar()->setObjectName(qs(m.StatusBar1.name()));
  // Only panel1 stretches, so panel0 keeps at least 300 pixels and the rest of the bar goes to
  // panel1; the list handed to the binder keeps this order, so panel index 1 is the stretching
  // label.
  statusBar()->addWidget(panel0, 0);
  statusBar()->addWidget(panel1, 1);
  binder_.statusBar(m.StatusBar1, {panel0, panel1});

  // Visibility is settled before the minimised state, which is applied only to a visible model
  // because showMinimized or showNormal would also show a hidden window. Moving only on a
  // difference ends the round trip: the move reaches moveEvent, which writes the same position
  // back, and the next pass finds them equal.
  binder_.observe(m, nullptr, [this] {
    setWindowTitle(qs(m_.caption()));
    // The model's position follows the window (moveEvent); a position the
    // behaviour sets moves it.
    if (pos() != QPoint(m_.left(), m_.top())) move(m_.left(), m_.top());
    if (m_.visible() && isHidden())
      show();
    else if (!m_.visible() && !isHidden())
      hide();
    // Minimised by the behaviour (the close question's No), or put back.
    if (m_.visible() && m_.minimised() != isMinimized()) {
      if (m_.minimised())
        showMinimized();
      else
        showNormal();
    }
  });
  resize(860, 640);
}

MainWindowView::~MainWindowView() = default;

QWidget* MainWindowView::buildChoicePanel() {
  auto& m = m_;
  auto* panel = new QWidget(this);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);

  auto* grid = new QGridLayout;
  auto* areaLabel = named(new QLabel(panel), m.sLabel2);
  auto* lineLabel = named(new QLabel(panel), m.sLabel3);
  auto* area = named(new QComboBox(panel), m.AreaTxt2);
  auto* line = named(new QComboBox(panel), m.IPAddrTxt);
  grid->addWidget(areaLabel, 0, 0);
  grid->addWidget(area, 0, 1);
  grid->addWidget(lineLabel, 1, 0);
  grid->addWidget(line, 1, 1);
  grid->setColumnStretch(1, 1);
  binder_.label(m.sLabel2, areaLabel);
  binder_.label(m.sLabel3, lineLabel);
  binder_.combo(m.AreaTxt2, area);
  binder_.combo(m.IPAddrTxt, line);
  col->addLayout(grid);

  auto* search = new QHBoxLayout;
  auto* searchText = named(new QLineEdit(panel), m.linenametxt);
  auto* searchButton = named(new QPushButton(panel), m.linenamesearch);
  search->addWidget(searchText, 1);
  search->addWidget(searchButton);
  binder_.edit(m.linenametxt, searchText);
  binder_.button(m.linenamesearch, searchButton);
  col->addLayout(search);

  tree_ = new LineTreeView(m.vt1, binder_, lineMenu_, panel);
  // Room for the four columns at their design widths and a scroll bar.
  int width = 0;
  // The width is the design widths of all columns, both frame edges and 20 pixels for the scroll
  // bar: columns of 120, 80, 60 and 60 with a 1-pixel frame give 320 + 2 + 20 = 342.
  for (int i = 0; i < ui::LineTree::kColumns; ++i) width += m.vt1.column(i).width;
  tree_->setMinimumWidth(width + 2 * tree_->frameWidth() + 20);
  tree_->setMinimumHeight(220);
  col->addWidget(tree_, 1);

  auto* mode = new QHBoxLayout;
  auto* modeLabel = named(new QLabel(panel), m.sLabel4);
  binder_.label(m.sLabel4, modeLabel);
  mode->addWidget(modeLabel);
  // The four mode radio buttons follow the label in this order, then the check box, with a stretch
  // pushing them all to the left.
  for (ui::RadioButton* r : {&m.rb_pptp, &m.rb_lp2p, &m.rb_mod3, &m.rb_mod4}) {
    auto* w = named(new QRadioButton(panel), *r);
    binder_.radio(*r, w);
    mode->addWidget(w);
  }
  auto* encrypt = named(new QCheckBox(panel), m.sCheckBox1);
  binder_.check(m.sCheckBox1, encrypt);
  mode->addWidget(encrypt);
  mode->addStretch(1);
  col->addLayout(mode);

  auto* actions = new QHBoxLayout;
  for (ui::Button* b : {&m.btn_conn, &m.btn_disconn, &m.btn_speed, &m.cesu}) {
    auto* w = named(new QPushButton(panel), *b);
    w->setMinimumHeight(30);
    binder_.button(*b, w);
    actions->addWidget(w);
  }
  col->addLayout(actions);
  return panel;
}

QWidget* MainWindowView::buildGamePanel() {
  auto& m = m_;
  auto* panel = new QWidget(this);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);

  auto* game = new QHBoxLayout;
  auto* gameLabel = named(new QLabel(panel), m.sLabel5);
  binder_.label(m.sLabel5, gameLabel);
  game->addWidget(gameLabel);
  auto* gameName = named(new QLabel(panel), m.gamenameinfo);
  binder_.label(m.gamenameinfo, gameName);
  game->addWidget(gameName, 1);
  col->addLayout(game);

  auto* pages = named(new QTabWidget(panel), m.sPageControl1);
  // Page 0: the game panel.
  auto* gamePage = named(new QWidget(pages), m.sTabSheet1);
  auto* grid = new QGridLayout(gamePage);
  int row = 0;
  // Each pair puts a caption in column 0 and its word-wrapped value in column 1, on rows 0 and 1.
  // After the loop row is 2: the route type combo takes row 2 across both columns, the add button
  // row 3, and the stretch on row 4 keeps both at the top.
  for (auto [label, value] : {std::pair{&m.sLabel6, &m.gameareainfo}, std::pair{&m.sLabel7, &m.gameclassinfo}}) {
    auto* l = named(new QLabel(gamePage), *label);
    auto* v = named(new QLabel(gamePage), *value);
    v->setWordWrap(true);
    binder_.label(*label, l);
    binder_.label(*value, v);
    grid->addWidget(l, row, 0);
    grid->addWidget(v, row, 1);
    ++row;
  }
  auto* routetype = named(new QComboBox(gamePage), m.routetype);
  binder_.combo(m.routetype, routetype);
  auto* addgame = named(new QPushButton(gamePage), m.addgame);
  binder_.button(m.addgame, addgame);
  grid->addWidget(routetype, row, 0, 1, 2);
  ++row;
  grid->addWidget(addgame, row, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(row + 1, 1);
  pages->addTab(gamePage, QString());
  // Page 1: the web page of the other applications.
  auto* appPage = named(new QWidget(pages), m.sTabSheet2);
  auto* appLayout = new QVBoxLayout(appPage);
  appLayout->setContentsMargins(0, 0, 0, 0);
  auto* web3 = new WebPanel(m.web3, binder_, context_.webEngine, appPage);
  webPanels_.push_back(web3);
  appLayout->addWidget(web3);
  pages->addTab(appPage, QString());
  binder_.pages(m.sPageControl1, pages);
  col->addWidget(pages, 1);

  auto* web2 = new WebPanel(m.web2, binder_, context_.webEngine, panel);
  webPanels_.push_back(web2);
  col->addWidget(web2, 1);
  return panel;
}

QWidget* MainWindowView::buildInfoPanel() {
  auto& m = m_;
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  // Three labels go on row 0 and three on row 1; the equal stretch of 2 on every column splits the
  // width into thirds.
  const std::pair<ui::Label*, std::pair<int, int>> cells[] = {
      {&m.userlabel, {0, 0}},     {&m.statuslabel, {0, 1}}, {&m.localiplabel, {0, 2}},
      {&m.protocollabel, {1, 0}}, {&m.linelabel, {1, 1}},   {&m.datalabel, {1, 2}},
  };
  for (const auto& [label, at] : cells) {
    auto* w = named(new QLabel(panel), *label);
    w->setWordWrap(true);
    binder_.label(*label, w);
    grid->addWidget(w, at.first, at.second);
  }
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 2);
  return panel;
}

// The close box asks the model; its close handling ends the program or not
// (a refused close leaves the window as the behaviour left it).
void MainWindowView::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing or hiding the window itself; whatever the close
  // handling decides reaches the window only through the model's observer.
  event->ignore();
  m_.closeBox();
}

// The user minimises or restores the window: the model follows, so its
// flag always says what the desktop shows.
void MainWindowView::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The model is written only when it differs, so a minimise the observer itself started does not
  // write the same value back.
  if (event->type() == QEvent::WindowStateChange && m_.minimised() != isMinimized()) m_.setMinimised(isMinimized());
}

// Left and top of the model are the frame's corner on the screen, as the
// behaviour places other windows relative to it.
void MainWindowView::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  m_.setPosition(pos().x(), pos().y());
}

// Enter while the window itself (no control) has the focus.
void MainWindowView::keyPressEvent(QKeyEvent* event) {
  QWidget* focus = focusWidget();
  // Return and Enter both reach the model as the same code 13, but only when no child control
  // holds the focus; otherwise the base class handles the key, so an edit or button keeps its own
  // Enter.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (!focus || focus == this)) {
    m_.keyPress(13);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace zavik::gui
