#pragma once
// The page of every embedded web view: it opens only http and https
// addresses. A link with any other scheme (file:, a program's own scheme,
// javascript: as an address) is refused and logged, never handed to the
// desktop. Chromium's sandbox stays on (the client runs as its user).
#include <QWebEnginePage>

#include "platform/log.h"

namespace zavik::gui {

class ServiceWebPage : public QWebEnginePage {
 public:
  explicit ServiceWebPage(QObject* parent = nullptr);

  // Where refusals are logged (the client's log); may stay null.
  static void setLog(platform::Log* log);
  // Whether an address may be opened: http, https, or the empty page.
  static bool opens(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

}  // namespace zavik::gui
