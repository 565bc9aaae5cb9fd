#include "gui/qt/speed_test_view.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt/app_icon.h"
#include "gui/qt/text.h"

namespace zavik::gui {

SpeedTestView::SpeedTestView(ui::SpeedTestForm& f, const ViewContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), form_(f), binder_(context.widgets), list_(new QListWidget(this)) {
  setObjectName(qs(f.name()));
  setWindowIcon(appIcon());
  auto* root = new QVBoxLayout(this);
  list_->setObjectName(qs(f.ListBox1.name()));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  root->addWidget(list_, 1);
  auto* retry = new QPushButton(this);
  retry->setObjectName(qs(f.Button1.name()));
  root->addWidget(retry, 0, Qt::AlignHCenter);
  binder_.button(f.Button1, retry);
  binder_.observe(f.ListBox1, list_, [this] {
    const auto& items = form_.ListBox1.items();
    // Lines are appended one echo at a time: add the new ones only.
    bool prefix = list_->count() <= static_cast<int>(items.size());
    for (int i = 0; prefix && i < list_->count(); ++i) prefix = list_->item(i)->text() == qs(items[static_cast<size_t>(i)]);
    if (!prefix) list_->clear();
    for (size_t i = static_cast<size_t>(list_->count()); i < items.size(); ++i) list_->addItem(qs(items[i]));
    list_->scrollToBottom();
  });
  resize(340, 260);
  binder_.observe(f, nullptr, [this] {
    setWindowTitle(qs(form_.caption()));
    if (pos() != QPoint(form_.left(), form_.top())) move(form_.left(), form_.top());  // where the test placed it
    if (form_.visible() && isHidden()) {
      show();
      raise();
    } else if (!form_.visible() && !isHidden()) {
      hide();
    }
  });
}

// The user moved the window: the model keeps its position (frame corner).
void SpeedTestView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  form_.setPosition(pos().x(), pos().y());
}

// The close box hides the window; the next test shows it again.
void SpeedTestView::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (form_.visible()) form_.close();
  hide();
}

}  // namespace zavik::gui
