#include "catalogue/line_record.h"

#include "catalogue/line_codec.h"
#include "i18n/language.h"
#include "util/convert.h"
#include "util/strings.h"

namespace zavik::catalogue {

std::string l2tptext(bool supported, int langmode) {
  return supported ? i18n::tr(langmode, "支持", "yes") : i18n::tr(langmode, "不支持", "-");
}

std::optional<ps> makelinerecord(std::string_view name, std::string_view value, int langmode) {
  if (value.empty()) return std::nullopt;
  // Empty pieces are dropped, so a missing field moves the later ones forward.
  const auto f = util::strings(std::string(value)).splitfive(",");
  ps rec;
  rec.name = std::string(name);
  rec.ip = decodelineip(f[0]);
  rec.onlinerate = f[1];
  rec.marknum = f[3];
  rec.l2tpstatus = l2tptext(util::toInt(f[2]) == 1, langmode);
  return rec;
}

}  // namespace zavik::catalogue
