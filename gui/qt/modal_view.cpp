/*
 * Provides the modal dialog base that mirrors a window model, the plain view for windows without a
 * view of their own, and a helper that lays out a dialog's button row. The observer set in the
 * constructor ends the run once the model closes or hides, and reject sends the close box and
 * Escape through the model first.
 */
#include "gui/qt/modal_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>

#include "gui/qt/app_icon.h"
#include "gui/qt/text.h"

namespace zavik::gui {

QHBoxLayout* buttonRow(QWidget* parent, Binder& binder, std::initializer_list<ui::Button*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  bool first = true;
  for (ui::Button* b : buttons) {
    auto* w = named(new QPushButton(parent), *b);
    // Auto-default is off on every button so Enter does not follow the focused button; only the
    // first stays the default.
    w->setAutoDefault(false);
    w->setDefault(first);
    first = false;
    row->addWidget(w);
    binder.button(*b, w);
  }
  return row;
}

ModalView::ModalView(ui::Window& window, const ViewContext& context, QWidget* parent)
    : QDialog(parent), window_(window), context_(context), binder_(context.widgets) {
  setObjectName(qs(window.name()));
  setWindowIcon(appIcon());
  binder_.observe(window, nullptr, [this] {
    setWindowTitle(qs(window_.caption()));
    // A closed (or hidden) model ends a running dialog.
    if (isVisible() && (window_.closed() || !window_.visible())) done(QDialog::Accepted);
  });
}

// Dialogs open where the desktop centres them; the model learns where they are.
void ModalView::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  window_.setPosition(pos().x(), pos().y());
}

void ModalView::centreOnScreen() {
  // With an available area of 1920 by 1040 at the origin, the centre is (959,519); a 360 by 200
  // dialog has a rect centre of (179,99), so it moves to (780,420).
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void ModalView::reject() {
  // The model is closed first; if that already ended the run and hid the dialog, the base reject
  // is skipped.
  if (!window_.closed()) window_.close();
  if (isVisible()) QDialog::reject();
}

PlainModalView::PlainModalView(ui::Window& window, const ViewContext& context, QWidget* parent)
    : ModalView(window, context, parent) {
  resize(360, 200);
}

}  // namespace zavik::gui
