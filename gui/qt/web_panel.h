#pragma once
// An embedded browser bound to a WebView model: the model's navigate() loads
// the address; every completed navigation is reported to the model with the
// address the view ended on (percent-encoded) and the page's charset. Without the web engine (tests) the panel shows
// the address as text and reports nothing.
#include <QWidget>

#include "ui/controls.h"

class QLabel;
class QWebEngineView;

namespace zavik::gui {

class Binder;

class WebPanel : public QWidget {
 public:
  WebPanel(ui::WebView& model, Binder& binder, bool webEngine, QWidget* parent = nullptr);

  // Navigations completed so far (for tests and the screenshot driver).
  int completedLoads() const { return completed_; }
  QWebEngineView* engine() const { return engine_; }

 private:
  ui::WebView& model_;
  QWebEngineView* engine_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QString loaded_;
  int completed_ = 0;
};

}  // namespace zavik::gui
