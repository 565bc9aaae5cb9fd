#include "gui/qt/service_web_page.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <atomic>

namespace zavik::gui {
namespace {
std::atomic<platform::Log*> refusalLog{nullptr};
}  // namespace

ServiceWebPage::ServiceWebPage(QObject* parent) : QWebEnginePage(parent) {
  // Schemes the engine does not know itself are never passed to the desktop.
  settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

void ServiceWebPage::setLog(platform::Log* log) { refusalLog = log; }

bool ServiceWebPage::opens(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         url.toString() == QLatin1String("about:blank");
}

bool ServiceWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (opens(url)) return true;
  if (platform::Log* log = refusalLog.load())
    // The scheme and host only: the rest of an address may carry the
    // session's token.
    log->warning("web", std::string("a link to ") + url.scheme().toStdString() + ":" +
                            (url.host().isEmpty() ? std::string() : "//" + url.host().toStdString()) +
                            (isMainFrame ? "" : " (in a frame)") + " was refused: the web views open http and https only");
  return false;
}

}  // namespace zavik::gui
