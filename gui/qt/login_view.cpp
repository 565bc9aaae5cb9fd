/*
 * Builds the login dialog as a column: a banner web panel of fixed height, then a group box and a
 * status label below it. The group box holds the user, password and language fields and two check
 * boxes in a grid, and a row of six buttons under them. Each widget is made for one dialog element
 * and bound to it through binder_. The group's title is set again from the element's caption on
 * each change the observer reports.
 */
#include "gui/qt/login_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt/text.h"
#include "gui/qt/web_panel.h"

namespace zavik::gui {

LoginView::LoginView(ui::LoginDialog& d, const ViewContext& context, QWidget* parent)
    : ModalView(d, context, parent) {
  // The dialog stays above other windows while the user logs in.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* root = new QVBoxLayout(this);
  banner_ = new WebPanel(d.wb1, binder_, context.webEngine, this);
  // The banner keeps 150 pixels whatever the dialog's size.
  banner_->setFixedHeight(150);
  root->addWidget(banner_);

  auto* group = named(new QGroupBox(this), d.sGroupBox1);
  binder_.observe(d.sGroupBox1, group, [group, &d] { group->setTitle(plainCaption(d.sGroupBox1.caption())); });
  auto* grid = new QGridLayout(group);
  // Column 1 takes the spare width, so the edits and the combo grow with the dialog.
  grid->setColumnStretch(1, 1);

  auto* userLabel = named(new QLabel(group), d.sLabel1);
  auto* passLabel = named(new QLabel(group), d.sLabel2);
  auto* langLabel = named(new QLabel(group), d.sLabel3);
  auto* user = named(new QLineEdit(group), d.edt_user);
  auto* pass = named(new QLineEdit(group), d.edt_pass);
  auto* lang = named(new QComboBox(group), d.lang);
  auto* chkpass = named(new QCheckBox(group), d.chkpass);
  auto* chkstatus = named(new QCheckBox(group), d.chkstatus);
  grid->addWidget(userLabel, 0, 0);
  // The edits span columns 1 and 2, while the combo keeps only column 1, leaving column 2 of its
  // row for the check boxes.
  grid->addWidget(user, 0, 1, 1, 2);
  grid->addWidget(passLabel, 1, 0);
  grid->addWidget(pass, 1, 1, 1, 2);
  grid->addWidget(langLabel, 2, 0);
  grid->addWidget(lang, 2, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(chkpass);
  checks->addWidget(chkstatus);
  grid->addLayout(checks, 2, 2);
  binder_.label(d.sLabel1, userLabel);
  binder_.label(d.sLabel2, passLabel);
  binder_.label(d.sLabel3, langLabel);
  binder_.edit(d.edt_user, user);
  binder_.edit(d.edt_pass, pass);
  binder_.combo(d.lang, lang);
  binder_.check(d.chkpass, chkpass);
  binder_.check(d.chkstatus, chkstatus);

  // Enter in the edits is their key handler's business; elsewhere it presses
  // the default button btn_login.
  auto* buttons = new QHBoxLayout;
  for (ui::Button* b : {&d.sButton1, &d.sButton2, &d.sButton3, &d.sButton4, &d.btn_login, &d.btn_exit}) {
    auto* w = named(new QPushButton(group), *b);
    // autoDefault is off for every button and only btn_login is the default, so Enter outside the
    // edits presses login and never the focused button.
    w->setAutoDefault(false);
    if (b == &d.btn_login) {
      // The stretch in front of btn_login puts the first four buttons on the left, and login and
      // exit on the right.
      buttons->addStretch(1);
      w->setDefault(true);
    }
    buttons->addWidget(w);
    binder_.button(*b, w);
  }
  grid->addLayout(buttons, 3, 0, 1, 3);
  root->addWidget(group);

  auto* status = named(new QLabel(this), d.Label3);
  status->setWordWrap(true);
  // The label keeps the height of two text lines even when empty.
  status->setMinimumHeight(status->fontMetrics().height() * 2);
  status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  binder_.label(d.Label3, status);
  root->addWidget(status);

  setMinimumWidth(480);
  // Typing starts in the user field when the dialog opens.
  user->setFocus();
}

}  // namespace zavik::gui
