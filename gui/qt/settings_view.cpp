/*
 * Builds the advanced settings dialog from a ui::SettingsForm model: each widget is created,
 * passed through named with its model item, and registered with binder_, which links widget and
 * model. The widgets sit in five group boxes laid out in a grid, above the form's two buttons. The
 * dialog keeps the size its layout needs and centres itself on screen each time it is shown.
 */
#include "gui/qt/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/qt/text.h"

namespace zavik::gui {
namespace {

// Each helper makes the widget with the given parent, names it after its model item and binds it
// before returning it, so callers only place it in a layout.
QCheckBox* checkBox(QWidget* parent, Binder& binder, ui::CheckBox& model) {
  auto* w = named(new QCheckBox(parent), model);
  binder.check(model, w);
  return w;
}

QLabel* label(QWidget* parent, Binder& binder, ui::Label& model) {
  auto* w = named(new QLabel(parent), model);
  binder.label(model, w);
  return w;
}

// "Interval: [   ] seconds" on one line.
QHBoxLayout* intervalRow(QWidget* parent, Binder& binder, ui::Label& before, ui::Edit& edit, ui::Label& after) {
  auto* row = new QHBoxLayout;
  row->addWidget(label(parent, binder, before));
  auto* e = named(new QLineEdit(parent), edit);
  // The edit is as wide as seven zeros in its own font plus 12 pixels, which is enough for the
  // interval values without stretching the row.
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  binder.edit(edit, e);
  row->addWidget(e);
  row->addWidget(label(parent, binder, after));
  row->addStretch(1);
  return row;
}

QGroupBox* group(QWidget* parent, Binder& binder, ui::GroupBox& model) {
  auto* w = named(new QGroupBox(parent), model);
  binder.group(model, w);
  return w;
}

}  // namespace

SettingsView::SettingsView(ui::SettingsForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent) {
  // The context help button is switched off, and whether the dialog stays on top is set by
  // SettingsForm::kStaysOnTop.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowStaysOnTopHint, ui::SettingsForm::kStaysOnTop);

  // Hotkey.
  auto* hotkey = group(this, binder_, f.sGroupBox2);
  {
    auto* box = new QVBoxLayout(hotkey);
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox(hotkey, binder_, f.shortcutkeycheck));
    auto* key = named(new QComboBox(hotkey), f.shortcutname);
    binder_.combo(f.shortcutname, key);
    row->addWidget(key);
    row->addStretch(1);
    box->addLayout(row);
    box->addWidget(checkBox(hotkey, binder_, f.shortcutdelcheck));
    auto* note = label(hotkey, binder_, f.hotkeyunavailable);
    note->setWordWrap(true);
    box->addWidget(note);
  }
  // Automatic line change.
  auto* change = group(this, binder_, f.sGroupBox1);
  {
    auto* box = new QVBoxLayout(change);
    box->addWidget(checkBox(change, binder_, f.aclcheck));
    box->addLayout(intervalRow(change, binder_, f.sLabel1, f.acltime, f.sLabel2));
    box->addWidget(checkBox(change, binder_, f.acldelcheck));
  }
  // Redial.
  auto* redial = group(this, binder_, f.sGroupBox3);
  {
    auto* box = new QVBoxLayout(redial);
    box->addWidget(checkBox(redial, binder_, f.redialcheck));
    box->addLayout(intervalRow(redial, binder_, f.sLabel3, f.redialtime, f.sLabel4));
    box->addStretch(1);
  }
  // Other.
  auto* other = group(this, binder_, f.sGroupBox4);
  {
    auto* box = new QVBoxLayout(other);
    box->addWidget(checkBox(other, binder_, f.stoplocalcheck));
    box->addWidget(checkBox(other, binder_, f.taskmincheck));
    box->addStretch(1);
  }
  // DNS presets in two columns, the custom list last with its edit.
  auto* dns = group(this, binder_, f.sGroupBox5);
  {
    auto* grid = new QGridLayout(dns);
    int i = 0;
    for (ui::RadioButton* r : {&f.sRadioButton2, &f.sRadioButton3, &f.sRadioButton7, &f.sRadioButton4,
                               &f.sRadioButton5}) {
      auto* w = named(new QRadioButton(dns), *r);
      binder_.radio(*r, w);
      // Five presets fill two columns row by row: i from 0 to 4 gives (0,0), (0,1), (1,0), (1,1)
      // and (2,0).
      grid->addWidget(w, i / 2, i % 2);
      ++i;
    }
    auto* row = new QHBoxLayout;
    auto* custom = named(new QRadioButton(dns), f.sRadioButton6);
    binder_.radio(f.sRadioButton6, custom);
    row->addWidget(custom);
    auto* list = named(new QLineEdit(dns), f.dnsiptxt);
    // The minimum width fits a sample list of two addresses joined by a comma, plus 16 pixels.
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QStringLiteral("202.96.128.86,202.96.134.33")) + 16);
    binder_.edit(f.dnsiptxt, list);
    row->addWidget(list, 1);
    // After the loop i is 5, so (i+1)/2 is 3: the custom row takes row 3 across both columns,
    // below the fifth preset in row 2.
    grid->addLayout(row, (i + 1) / 2, 0, 1, 2);
  }

  auto* groups = new QGridLayout;
  // Hotkey and line change form the left column and redial and other the right one; DNS spans both
  // columns in row 2, and the two columns stretch equally.
  groups->addWidget(hotkey, 0, 0);
  groups->addWidget(change, 1, 0);
  groups->addWidget(redial, 0, 1);
  groups->addWidget(other, 1, 1);
  groups->addWidget(dns, 2, 0, 1, 2);
  groups->setColumnStretch(0, 1);
  groups->setColumnStretch(1, 1);

  auto* root = new QVBoxLayout(this);
  root->addLayout(groups);
  root->addLayout(buttonRow(this, binder_, {&f.sButton1, &f.sButton2}));
  // Fixed size: what the visible groups need.
  root->setSizeConstraint(QLayout::SetFixedSize);
}

void SettingsView::showEvent(QShowEvent* event) {
  ModalView::showEvent(event);
  // The dialog is centred only after the base class has handled the show event.
  centreOnScreen();
}

}  // namespace zavik::gui
