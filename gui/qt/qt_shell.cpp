/*
 * Opens addresses with the desktop's default handler and deletes files beside the executable,
 * rejecting input that could not name one.
 */
#include "gui/qt/qt_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "gui/qt/text.h"

namespace zavik::gui {

bool QtShell::openUrl(const std::string& url) {
  const QUrl address(qs(url), QUrl::TolerantMode);
  // Invalid or empty addresses are refused without asking the desktop.
  if (!address.isValid() || address.isEmpty()) return false;
  return QDesktopServices::openUrl(address);
}

bool QtShell::deleteProgramFile(const std::string& name) {
  const QString file = qs(name);
  // Only a plain name inside the program's folder.
  if (file.isEmpty() || file.contains(u'/') || file == QStringLiteral("..") || file == QStringLiteral("."))
    return false;
  return QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(file));
}

}  // namespace zavik::gui
