#include "gui/qt/web_panel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "gui/qt/binder.h"
#include "gui/qt/text.h"

namespace zavik::gui {

WebPanel::WebPanel(ui::WebView& model, Binder& binder, bool webEngine, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(qs(model.name()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (webEngine) {
    engine_ = new QWebEngineView(this);
    layout->addWidget(engine_);
    QObject::connect(engine_, &QWebEngineView::loadFinished, binder.context(), [this](bool) {
      ++completed_;
      if (model_.onNavigateComplete) model_.onNavigateComplete(ss(engine_->url().toString()));
    });
  } else {
    placeholder_ = new QLabel(this);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    layout->addWidget(placeholder_);
  }
  binder.observe(model, this, [this] {
    const QString url = qs(model_.url());
    if (url == loaded_) return;
    loaded_ = url;
    if (engine_ && !url.isEmpty()) engine_->load(QUrl(url));
    if (placeholder_) placeholder_->setText(url);
  });
}

}  // namespace zavik::gui
