#pragma once
// The settings dialog's captions in the session's language.
#include "session/context.h"
#include "ui/forms.h"

namespace zavik::settings {

void setSettingsTexts(const Context& ctx, ui::SettingsForm& form);

}  // namespace zavik::settings
