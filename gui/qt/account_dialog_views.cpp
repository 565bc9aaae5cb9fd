/*
 * Builds the Qt views of the register, top-up and password dialogs, each a vertical layout with a
 * grid of labels and edits above a row of buttons. The fieldGrid helper creates each label and
 * line edit as a child of the dialog, places them in two columns and hands both to the view's
 * binder. The binder fills them from the form model at once and passes typing back to it. The
 * constructors only lay out and bind.
 */
#include "gui/qt/account_dialog_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "gui/qt/text.h"

namespace zavik::gui {
namespace {

using Row = std::pair<ui::Label*, ui::Edit*>;

// One row per label and edit, in the order given.
QGridLayout* fieldGrid(QWidget* parent, Binder& binder, std::initializer_list<Row> rows) {
  auto* grid = new QGridLayout;
  // Column 1 holds the edits and takes all spare width, so the labels keep their natural size.
  grid->setColumnStretch(1, 1);
  int r = 0;
  for (const auto& [label, edit] : rows) {
    auto* l = named(new QLabel(parent), *label);
    auto* e = named(new QLineEdit(parent), *edit);
    // A 220-pixel floor keeps the fields usable when the dialog is small.
    e->setMinimumWidth(220);
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
    // Binding runs after placement, and the binder's first redraw fills in the caption and text
    // from the model right away.
    binder.label(*label, l);
    binder.edit(*edit, e);
    ++r;
  }
  return grid;
}

}  // namespace

RegisterView::RegisterView(ui::RegisterForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The form's constant decides whether this dialog stays on top, not the caller.
  setWindowFlag(Qt::WindowStaysOnTopHint, ui::RegisterForm::kStaysOnTop);
  auto* root = new QVBoxLayout(this);
  // Rows appear in list order, so the sLabel8 and User_QQ row shows above the sLabel7 and
  // User_Address row.
  root->addLayout(fieldGrid(this, binder_,
                            {{&f.sLabel1, &f.UserID},
                             {&f.sLabel2, &f.Upassword},
                             {&f.sLabel3, &f.Upassword2},
                             {&f.sLabel4, &f.User_True},
                             {&f.sLabel5, &f.User_Mobile},
                             {&f.sLabel6, &f.Email_Address},
                             {&f.sLabel8, &f.User_QQ},
                             {&f.sLabel7, &f.User_Address}}));
  auto* note = named(new QLabel(this), f.sLabel9);
  // The note wraps, so a long caption makes the dialog taller rather than wider.
  note->setWordWrap(true);
  binder_.label(f.sLabel9, note);
  root->addWidget(note);
  root->addLayout(buttonRow(this, binder_, {&f.sButton1, &f.sButton2}));
}

TopUpView::TopUpView(ui::TopUpForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* root = new QVBoxLayout(this);
  root->addLayout(fieldGrid(this, binder_,
                            {{&f.sLabel1, &f.UserID},
                             {&f.sLabel2, &f.Upassword},
                             {&f.sLabel3, &f.mycardid},
                             {&f.sLabel4, &f.mycardpass}}));
  // The self-service site sits apart from submit and cancel.
  auto* online = named(new QPushButton(this), f.sButton3);
  // The button is not auto-default, so it never becomes the dialog's default button when it gets
  // focus.
  online->setAutoDefault(false);
  binder_.button(f.sButton3, online);
  auto* row = buttonRow(this, binder_, {&f.sButton1, &f.sButton2});
  // Index 0 puts this button at the start of the row, before the two buttons that buttonRow added.
  row->insertWidget(0, online);
  root->addLayout(row);
}

PasswordView::PasswordView(ui::PasswordForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* root = new QVBoxLayout(this);
  root->addLayout(fieldGrid(this, binder_,
                            {{&f.sLabel1, &f.UserID},
                             {&f.sLabel2, &f.Upassword},
                             {&f.sLabel3, &f.Upassword1},
                             {&f.sLabel4, &f.Upassword2}}));
  root->addLayout(buttonRow(this, binder_, {&f.sButton1, &f.sButton2}));
}

}  // namespace zavik::gui
