#pragma once
// The application's icon (window and tray), drawn at start: no image files
// to install.
#include <QIcon>

namespace zavik::gui {
QIcon appIcon();
}
