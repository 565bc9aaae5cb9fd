/*
 * Builds the update notice dialog: a word-wrapped label above a right-aligned row of two buttons.
 * Each widget takes its control's name and is bound to it through the binder, so the form model
 * supplies the texts and handles the clicks.
 */
#include "gui/qt/update_notice_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt/text.h"

namespace zavik::gui {

UpdateNoticeView::UpdateNoticeView(ui::UpdateNoticeForm& f, const ViewContext& context, QWidget* parent)
    : ModalView(f, context, parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* root = new QVBoxLayout(this);
  auto* text = new QLabel(this);
  text->setObjectName(qs(f.sLabel1.name()));
  text->setWordWrap(true);
  // Room for three lines of text, so the dialog does not open one line high.
  text->setMinimumHeight(text->fontMetrics().height() * 3);
  binder_.label(f.sLabel1, text);
  root->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (ui::Button* b : {&f.sButton1, &f.sButton2}) {
    auto* w = new QPushButton(this);
    w->setObjectName(qs(b->name()));
    // Neither button becomes the default when it has the focus, so Enter does not press one by
    // itself.
    w->setAutoDefault(false);
    buttons->addWidget(w);
    binder_.button(*b, w);
  }
  root->addLayout(buttons);
  setMinimumWidth(420);
}

}  // namespace zavik::gui
