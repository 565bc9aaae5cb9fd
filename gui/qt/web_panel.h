#pragma once
// An embedded browser bound to a WebView model: the model's navigate() loads
// the address; every completed navigation is reported to the model with the
// address the view ended on (percent-encoded) and the page's charset.
//
// The web engine runs in the web view host, a process of its own
// (web_host_client.h); the panel's view shows the pages the host draws. The
// view is made once the panel has first been painted, not with the panel: a
// window shows at once and its pages fill in when they arrive, a panel never
// shown (a page not chosen) costs nothing, and the host itself starts with
// the first view made. An address navigated to before then loads when the
// view is made. Without the web engine (tests) the panel shows the address
// as text and reports nothing.
#include <QWidget>

#include "ui/controls.h"

class QLabel;

namespace zavik::gui {

class Binder;
class RemoteWebView;

class WebPanel : public QWidget {
 public:
  WebPanel(ui::WebView& model, Binder& binder, bool webEngine, QWidget* parent = nullptr);

  // Navigations completed so far (for tests and the screenshot driver).
  int completedLoads() const { return completed_; }
  // Whether the panel shows its pages through the web engine.
  bool usesEngine() const { return usesEngine_; }
  // The web engine's view; null until the panel has been painted once.
  RemoteWebView* engine() const { return engine_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void makeEngineView();

  ui::WebView& model_;
  // Where the view's reports go; gone with the binder of the panel's view.
  QObject* context_;
  const bool usesEngine_;
  bool engineAsked_ = false;
  RemoteWebView* engine_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QString loaded_;
  int completed_ = 0;
};

}  // namespace zavik::gui
