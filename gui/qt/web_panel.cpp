#include "gui/qt/web_panel.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/qt/binder.h"
#include "gui/qt/text.h"
#include "gui/qt/web_host_client.h"

namespace zavik::gui {

WebPanel::WebPanel(ui::WebView& model, Binder& binder, bool webEngine, QWidget* parent)
    : QWidget(parent), model_(model), context_(binder.context()), usesEngine_(webEngine) {
  setObjectName(qs(model.name()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!usesEngine_) {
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

// The first paint of the panel is part of its window's paint: the view is
// made after it, once that picture is on the screen.
void WebPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!usesEngine_ || engineAsked_) return;
  engineAsked_ = true;
  QTimer::singleShot(0, this, [this] { makeEngineView(); });
}

void WebPanel::makeEngineView() {
  engine_ = new RemoteWebView(this);
  layout()->addWidget(engine_);
  setFocusProxy(engine_);
  QPointer<QObject> context(context_);
  engine_->onLoaded = [this, context](bool, const QString& url, const QString& charset) {
    if (!context) return;  // the panel's view is going
    ++completed_;
    // The address as the page wrote it (percent-encoded), with the charset
    // the page declared, which says how to read the escapes.
    if (model_.onNavigateComplete) model_.navigationCompleted(ss(url), ss(charset));
  };
  engine_->show();
  if (!loaded_.isEmpty()) engine_->load(QUrl(loaded_));
}

}  // namespace zavik::gui
