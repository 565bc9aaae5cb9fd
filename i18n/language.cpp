/*
 * Picks display text by language mode: 2 English, 3 converted to Traditional at call time,
 * otherwise Simplified.
 */
#include "i18n/language.h"

#include "i18n/traditional.h"

namespace zavik::i18n {

std::string tr(int langmode, std::string_view zh, std::string_view en) {
  if (langmode == 2) return std::string(en);
  if (langmode == 3) return totraditional(zh);
  return std::string(zh);
}

std::string appTitle(int langmode) { return tr(langmode, kTitleZh, kTitleEn); }

}  // namespace zavik::i18n
