/*
 * Paints the application icon at five sizes from 16 to 64 pixels, each a blue rounded square with
 * a bold white letter, and gathers them into one QIcon.
 */
#include "gui/qt/app_icon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace zavik::gui {

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 215));
    // The corner radius and glyph height scale with size: at 32 pixels, the radius is 6.4 and the
    // font is 24 pixels.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(size * 0.75));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace zavik::gui
