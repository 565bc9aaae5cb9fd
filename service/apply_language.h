#pragma once
// Applying the interface language (the login dialog's langChange): sets
// langmode, the application title and the texts of the login dialog and the
// main window from the item index of the language box.
#include "session/context.h"
#include "ui/login_dialog.h"

namespace zavik::service {

// index -1 does nothing; 1 English; 2 Traditional Chinese; anything else
// Simplified Chinese.
void applyLanguage(Context& ctx, ui::LoginDialog& dialog, int index);

}  // namespace zavik::service
