#include "gui/qt/binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "gui/qt/text.h"

namespace zavik::gui {
namespace {

// Hands the characters typed into an edit to the model's key handler, as the
// form library's KeyPress does (printable ASCII, Backspace 8, Enter 13), before
// the edit takes them. Enter is consumed there, so a dialog's default button
// does not fire a second time.
class EditKeys : public QObject {
 public:
  EditKeys(ui::Edit& model, QObject* parent) : QObject(parent), model_(model) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      model_.keyPress(13);
      return true;
    }
    if (key->key() == Qt::Key_Backspace) {
      model_.keyPress(8);
      return false;
    }
    const QString text = key->text();
    if (text.size() == 1 && text.at(0).unicode() < 0x80 && text.at(0).unicode() >= 0x20)
      model_.keyPress(static_cast<char>(text.at(0).unicode()));
    return false;
  }

 private:
  ui::Edit& model_;
};

// A double click on a drop-down list, and the keys typed while it has the
// focus (Enter 13 and printable ASCII). A closed drop-down list does not
// take Enter itself: when the model handles keys, Enter is consumed here so
// the window does not see it a second time as its own Enter; otherwise it
// goes on to the dialog (its default button) as before.
class ComboInput : public QObject {
 public:
  ComboInput(ui::ComboBox& model, QObject* parent) : QObject(parent), model_(model) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) model_.dblClick();
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!model_.onKeyPress) return false;
      model_.keyPress(13);
      return true;
    }
    const QString text = key->text();
    if (text.size() == 1 && text.at(0).unicode() < 0x80 && text.at(0).unicode() >= 0x20)
      model_.keyPress(static_cast<char>(text.at(0).unicode()));
    return false;
  }

 private:
  ui::ComboBox& model_;
};

// The window-text colour of the system is the inherited palette's.
void setTextColor(QWidget* w, ui::Color color) {
  const auto c = toQColor(color);
  if (!c) {
    w->setPalette(QPalette());  // no role of its own: inherits
    return;
  }
  QPalette palette;
  palette.setColor(QPalette::WindowText, *c);
  w->setPalette(palette);
}

}  // namespace

Binder::~Binder() {
  for (ui::Control* c : observed_) {
    c->setObserver(nullptr);
    registry_.remove(*c);
  }
}

void Binder::observe(ui::Control& control, QWidget* widget, std::function<void()> update) {
  observed_.push_back(&control);
  std::function<void()> redraw;
  if (widget) {
    registry_.add(control, widget);
    QPointer<QWidget> w(widget);
    redraw = [&control, w, update = std::move(update)] {
      if (!w) return;
      if (update) update();
      if (w->isEnabled() != control.enabled()) w->setEnabled(control.enabled());
      // A hint's lines are separated by CR, as the form library writes them.
      const QString hint = qs(control.hint()).replace(QLatin1Char('\r'), QLatin1Char('\n'));
      if (w->toolTip() != hint) w->setToolTip(hint);
      // isHidden: the control's own flag, not whether its window is shown yet.
      if (w->isHidden() == control.visible()) w->setVisible(control.visible());
    };
  } else {
    redraw = std::move(update);
  }
  if (redraw) redraw();
  control.setObserver(std::move(redraw));
}

void Binder::label(ui::Label& m, QLabel* w) {
  observe(m, w, [&m, w] {
    w->setText(qs(m.caption()));
    setTextColor(w, m.fontColor());
  });
}

void Binder::group(ui::GroupBox& m, QGroupBox* w) {
  observe(m, w, [&m, w] { w->setTitle(plainCaption(m.caption())); });
}

void Binder::button(ui::Button& m, QAbstractButton* w) {
  observe(m, w, [&m, w] { w->setText(plainCaption(m.caption())); });
  QObject::connect(w, &QAbstractButton::clicked, &context_, [&m] { m.click(); });
}

void Binder::check(ui::CheckBox& m, QCheckBox* w) {
  observe(m, w, [&m, w] {
    w->setText(plainCaption(m.caption()));
    const QSignalBlocker block(w);
    w->setChecked(m.checked());
  });
  // The widget has toggled itself; the model toggles from its own state and
  // its observer puts the widget right.
  QObject::connect(w, &QCheckBox::clicked, &context_, [&m] { m.click(); });
}

void Binder::radio(ui::RadioButton& m, QRadioButton* w) {
  // The model decides which buttons are checked.
  w->setAutoExclusive(false);
  observe(m, w, [&m, w] {
    w->setText(plainCaption(m.caption()));
    const QSignalBlocker block(w);
    w->setChecked(m.checked());
  });
  QObject::connect(w, &QRadioButton::clicked, &context_, [&m, w] {
    m.click();
    const QSignalBlocker block(w);
    w->setChecked(m.checked());
  });
}

void Binder::edit(ui::Edit& m, QLineEdit* w) {
  observe(m, w, [&m, w] {
    w->setEchoMode(m.password() ? QLineEdit::Password : QLineEdit::Normal);
    const QString text = qs(m.text());
    if (w->text() != text) w->setText(text);
  });
  QObject::connect(w, &QLineEdit::textEdited, &context_, [&m](const QString& text) { m.setText(ss(text)); });
  w->installEventFilter(new EditKeys(m, &context_));
}

void Binder::combo(ui::ComboBox& m, QComboBox* w) {
  w->setEditable(false);  // drop-down lists: no free typing
  observe(m, w, [&m, w] {
    const QSignalBlocker block(w);
    bool same = w->count() == m.count();
    for (int i = 0; same && i < m.count(); ++i) same = w->itemText(i) == qs(m.items()[static_cast<size_t>(i)]);
    if (!same) {
      w->clear();
      for (const auto& item : m.items()) w->addItem(qs(item));
    }
    if (w->currentIndex() != m.itemIndex()) w->setCurrentIndex(m.itemIndex());
  });
  QObject::connect(w, &QComboBox::activated, &context_, [&m](int index) { m.select(index); });
  w->installEventFilter(new ComboInput(m, &context_));
}

void Binder::statusBar(ui::StatusBar& m, const std::vector<QLabel*>& panels) {
  observe(m, nullptr, [&m, panels] {
    for (int i = 0; i < m.panelCount() && i < static_cast<int>(panels.size()); ++i)
      panels[static_cast<size_t>(i)]->setText(qs(m.panel(i)));
  });
}

namespace {

// The page control's two tab images, drawn: 0 a filled mark (the active
// tab), 1 a hollow one; other indexes show none.
QIcon tabImage(int index) {
  if (index != 0 && index != 1) return {};
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 120, 215), 1.5));
  p.setBrush(index == 0 ? QBrush(QColor(0, 120, 215)) : QBrush(Qt::NoBrush));
  p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  return QIcon(pm);
}

}  // namespace

void Binder::pages(ui::PageControl& m, QTabWidget* w) {
  observe(m, w, [&m, w] {
    const QSignalBlocker block(w);
    for (int i = 0; i < m.pageCount() && i < w->count(); ++i) w->setTabText(i, plainCaption(m.page(i).caption()));
    if (w->currentIndex() != m.activePage()) w->setCurrentIndex(m.activePage());
    if (auto c = toQColor(m.color()); c && m.color() != 0) {
      for (int i = 0; i < w->count(); ++i) {
        QWidget* page = w->widget(i);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, *c);
        page->setPalette(p);
        page->setAutoFillBackground(true);
      }
    }
  });
  // A tab the user picks is a user action on the model (its change handler runs).
  QObject::connect(w, &QTabWidget::currentChanged, &context_, [&m](int index) { m.selectPage(index); });
  for (int i = 0; i < m.pageCount(); ++i) {
    ui::TabSheet& sheet = m.page(i);
    observe(sheet, nullptr, [w, &sheet, i] {
      if (i >= w->count()) return;
      w->setTabText(i, plainCaption(sheet.caption()));
      w->setTabVisible(i, sheet.visible());
      w->setTabIcon(i, tabImage(sheet.imageIndex()));
    });
  }
}

void Binder::addItem(ui::MenuItem& item, QMenu* into) {
  QAction* action = nullptr;
  if (!item.items.empty()) {
    QMenu* sub = into->addMenu(QString());
    menu(item, sub);
    action = sub->menuAction();
  } else {
    action = into->addAction(QString());
    QObject::connect(action, &QAction::triggered, &context_, [&item] { item.click(); });
  }
  action->setObjectName(qs(item.name()));
  observed_.push_back(&item);
  auto redraw = [&item, a = QPointer<QAction>(action)] {
    if (!a) return;
    a->setText(plainCaption(item.caption()));
    a->setVisible(item.visible());
    a->setEnabled(item.enabled());
  };
  redraw();
  item.setObserver(redraw);
}

void Binder::menu(ui::MenuItem& model, QMenu* into) {
  into->setObjectName(qs(model.name()));
  for (ui::MenuItem* item : model.items) addItem(*item, into);
}

void Binder::menuBar(ui::MenuItem& model, QMenuBar* bar) {
  bar->setObjectName(qs(model.name()));
  for (ui::MenuItem* item : model.items) {
    QMenu* sub = bar->addMenu(QString());
    // A top-level entry opens its submenu; one without items is a command.
    if (item->items.empty()) {
      QAction* a = sub->menuAction();
      QObject::connect(a, &QAction::triggered, &context_, [item] { item->click(); });
    } else {
      menu(*item, sub);
    }
    QAction* action = sub->menuAction();
    action->setObjectName(qs(item->name()));
    observed_.push_back(item);
    auto redraw = [item, a = QPointer<QAction>(action)] {
      if (!a) return;
      a->setText(plainCaption(item->caption()));
      a->setVisible(item->visible());
      a->setEnabled(item->enabled());
    };
    redraw();
    item->setObserver(redraw);
  }
}

}  // namespace zavik::gui
