#include "gui/qt/web_panel.h"

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/qt/binder.h"
#include "gui/qt/service_web_page.h"
#include "gui/qt/text.h"

namespace zavik::gui {

WebPanel::WebPanel(ui::WebView& model, Binder& binder, bool webEngine, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(qs(model.name()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (webEngine) {
    engine_ = new QWebEngineView(this);
    engine_->setPage(new ServiceWebPage(engine_));  // http and https only
    layout->addWidget(engine_);
    QObject::connect(engine_, &QWebEngineView::loadFinished, binder.context(), [this](bool) {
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
