#pragma once
// Conversions between the models' values and Qt's: texts are UTF-8 in the
// models, colours Windows colour values (0x00BBGGRR).
#include <QColor>
#include <QString>
#include <optional>
#include <string>

#include "ui/control.h"

namespace zavik::gui {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string ss(const QString& text) { return text.toStdString(); }

// The colour of a Windows colour value; nothing for the system's window-text
// colour, which means "the palette's own text colour".
inline std::optional<QColor> toQColor(ui::Color c) {
  if (c == ui::clWindowText) return std::nullopt;
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Menu and button captions are plain text: a "&" is shown, not a mnemonic.
inline QString plainCaption(const std::string& text) { return qs(text).replace(QLatin1Char('&'), QLatin1String("&&")); }

// Widgets carry their control's designer name (tests and the screenshot
// driver find them by it).
template <class W>
W* named(W* widget, const ui::Control& model) {
  widget->setObjectName(qs(model.name()));
  return widget;
}

}  // namespace zavik::gui
