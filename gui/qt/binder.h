#pragma once
// Binds widgets to form models both ways: a model change (its observer)
// redraws the widget; a user's action on the widget calls the model's user
// action (click, select, keyPress) or, for typing, sets the edit's text.
// Programmatic widget updates never call back into the model.
//
// A Binder belongs to one view. Destroying it clears the observers it set
// and drops its signal connections, so models may outlive their views.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/controls.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QRadioButton;
class QTabWidget;

namespace zavik::gui {

// Which widget shows which control, for the UI host's focus requests.
class WidgetRegistry {
 public:
  void add(const ui::Control& control, QWidget* widget) { widgets_[&control] = widget; }
  void remove(const ui::Control& control) { widgets_.erase(&control); }
  QWidget* widget(const ui::Control& control) const {
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second.data();
  }

 private:
  std::unordered_map<const ui::Control*, QPointer<QWidget>> widgets_;
};

class Binder {
 public:
  explicit Binder(WidgetRegistry& registry) : registry_(registry) {}
  ~Binder();
  Binder(const Binder&) = delete;
  Binder& operator=(const Binder&) = delete;

  // Runs update now and after every change of the control. With a widget,
  // also mirrors the control's visible and enabled flags and its hint (the
  // tool tip) and registers the widget for focus requests.
  void observe(ui::Control& control, QWidget* widget, std::function<void()> update);

  void label(ui::Label& model, QLabel* widget);
  void group(ui::GroupBox& model, QGroupBox* widget);
  void button(ui::Button& model, QAbstractButton* widget);
  void check(ui::CheckBox& model, QCheckBox* widget);
  void radio(ui::RadioButton& model, QRadioButton* widget);
  void edit(ui::Edit& model, QLineEdit* widget);
  void combo(ui::ComboBox& model, QComboBox* widget);
  void statusBar(ui::StatusBar& model, const std::vector<QLabel*>& panels);
  void pages(ui::PageControl& model, QTabWidget* widget);
  // A menu of the model's items (recursively), added to menu.
  void menu(ui::MenuItem& model, QMenu* menu);
  // A menu bar with one entry per top-level item of the model.
  void menuBar(ui::MenuItem& model, QMenuBar* bar);

  // Context object of the binder's connections: gone with the binder.
  QObject* context() { return &context_; }

 private:
  void addItem(ui::MenuItem& item, QMenu* into);

  WidgetRegistry& registry_;
  QObject context_;
  std::vector<ui::Control*> observed_;
};

}  // namespace zavik::gui
