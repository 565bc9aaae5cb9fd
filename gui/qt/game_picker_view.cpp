/*
 * Builds the game picker as a dialog holding a tab widget with two web pages and one page of text
 * and a button. Each widget gets its form element's name and is bound through binder_. Mouse moves
 * over the first page are passed to the form by an event filter. The dialog centres itself on the
 * screen each time it is shown.
 */
#include "gui/qt/game_picker_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/qt/text.h"
#include "gui/qt/web_panel.h"

namespace zavik::gui {

GamePickerView::GamePickerView(ui::GamePickerForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent), form_(f) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* root = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(qs(f.sPageControl1.name()));

  // Each web page is a margin-free container holding one WebPanel; both are returned so the caller
  // can keep the page for the filter and the panel for the accessors.
  const auto webPage = [&](ui::TabSheet& sheet, ui::WebView& view) {
    auto* page = new QWidget(tabs);
    page->setObjectName(qs(sheet.name()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* web = new WebPanel(view, binder_, context.webEngine, page);
    layout->addWidget(web);
    tabs->addTab(page, QString());
    return std::pair{page, web};
  };
  std::tie(hotPage_, hot_) = webPage(f.sTabSheet1, f.wb1);
  list_ = webPage(f.sTabSheet2, f.wb2).second;
  // The mouse over the first page gives its web view the focus.
  hotPage_->setMouseTracking(true);
  hotPage_->installEventFilter(this);

  auto* other = new QWidget(tabs);
  other->setObjectName(qs(f.sTabSheet3.name()));
  auto* otherLayout = new QVBoxLayout(other);
  auto* text = new QLabel(other);
  text->setObjectName(qs(f.sLabel1.name()));
  text->setWordWrap(true);
  binder_.label(f.sLabel1, text);
  otherLayout->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* button = new QPushButton(other);
  button->setObjectName(qs(f.sBitBtn1.name()));
  // Without autoDefault the button does not take Enter when it has focus.
  button->setAutoDefault(false);
  binder_.button(f.sBitBtn1, button);
  row->addWidget(button);
  row->addStretch(1);
  otherLayout->addLayout(row);
  otherLayout->addStretch(1);
  tabs->addTab(other, QString());

  // The tab widget is bound only after all three tabs exist, so the binder sees every page.
  binder_.pages(f.sPageControl1, tabs);
  root->addWidget(tabs);
  resize(720, 520);
}

bool GamePickerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == hotPage_ && event->type() == QEvent::MouseMove) form_.sTabSheet1.mouseMove();
  // The filter only observes: the event always goes on to the base filter and is never consumed
  // here.
  return ModalView::eventFilter(watched, event);
}

void GamePickerView::showEvent(QShowEvent* event) {
  ModalView::showEvent(event);
  // Centred on the screen, not on the main window.
  centreOnScreen();
}

}  // namespace zavik::gui
