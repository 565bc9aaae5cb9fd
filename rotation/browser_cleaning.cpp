// Wiping the browser's traces of the previous line: its session, the cookie
// files of the user's cookies folder and every URL-cache entry.
#include "rotation/line_rotation.h"

namespace zavik::rotation {

bool LineRotation::clearcookies() {
  auto& browser = ctx_.platform.browser;
  auto& log = ctx_.platform.log;
  // Each step runs only if the one before succeeded, and the session ends before any file is
  // deleted.
  if (!browser.endSession()) {
    log.warning("rotation", "the browser session could not be ended");
    return false;
  }
  const auto folder = browser.cookiesFolder();
  // An empty folder counts as unknown, so the pattern never becomes a bare "\*.txt".
  if (!folder || folder->empty()) {
    log.warning("rotation", "the cookies folder is unknown");
    return false;
  }
  if (!browser.deleteFiles(*folder + "\\*.txt")) {
    log.warning("rotation", "the cookie files could not be deleted");
    return false;
  }
  return true;
}

bool LineRotation::clearurlcache() {
  auto& browser = ctx_.platform.browser;
  auto& log = ctx_.platform.log;
  int skipped = 0;
  // Enumeration runs from the first entry until kUrlCacheNoMoreItems; any other nonzero error
  // aborts the whole cleaning.
  for (platform::UrlCacheEntry entry = browser.firstUrlCacheEntry();; entry = browser.nextUrlCacheEntry()) {
    if (entry.error == platform::kUrlCacheNoMoreItems) break;
    if (entry.error != 0) {
      log.warning("rotation", "the URL cache enumeration failed with " + std::to_string(entry.error));
      return false;
    }
    // An entry that cannot be deleted is only counted and reported once afterwards, so it does not
    // make the cleaning fail.
    if (browser.deleteUrlCacheEntry(entry.url) != 0) ++skipped;
  }
  if (skipped > 0) log.info("rotation", std::to_string(skipped) + " URL-cache entries in use stayed");
  return true;
}

}  // namespace zavik::rotation
