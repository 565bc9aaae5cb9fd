#include "gui/qt/web_panel.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/qt/binder.h"
#include "gui/qt/service_web_page.h"
#include "gui/qt/text.h"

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
  engine_ = new QWebEngineView(this);
  engine_->setPage(new ServiceWebPage(engine_));  // http and https only
  layout()->addWidget(engine_);
  setFocusProxy(engine_);
  QObject::connect(engine_, &QWebEngineView::loadFinished, context_, [this](bool) {
    ++completed_;
    if (!model_.onNavigateComplete) return;
    // The address as the page wrote it (percent-encoded), with the charset
    // the page declared, which says how to read the escapes.
    const QString url = engine_->url().toString(QUrl::FullyEncoded);
    QPointer<WebPanel> self(this);
    engine_->page()->runJavaScript(QStringLiteral("document.characterSet"), [self, url](const QVariant& charset) {
      if (self) self->model_.navigationCompleted(ss(url), ss(charset.toString()));
    });
  });
  engine_->show();
  if (!loaded_.isEmpty()) engine_->load(QUrl(loaded_));
}

}  // namespace zavik::gui
