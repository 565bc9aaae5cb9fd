#include "gui/qt/qt_shell.h"

#include <QDesktopServices>
#include <QUrl>

#include "gui/qt/text.h"

namespace zavik::gui {

bool QtShell::openUrl(const std::string& url) {
  const QUrl address(qs(url), QUrl::TolerantMode);
  if (!address.isValid() || address.isEmpty()) return false;
  return QDesktopServices::openUrl(address);
}

}  // namespace zavik::gui
