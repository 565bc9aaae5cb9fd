/*
 * Builds one variant's Traditional Chinese table from the directory's dictionaries; the variant
 * dictionary is read only for Taiwan and Hong Kong, otherwise that part stays empty.
 */
#include "platform/posix/opencc_traditional.h"

#include <unordered_map>

namespace zavik::platform::posix {

i18n::TraditionalTable loadOpenccTraditional(i18n::TraditionalVariant variant, const std::string& directory) {
  std::unordered_map<char32_t, char32_t> characters = loadOpenccCharacters(directory + "/STCharacters.ocd2");
  // Without a character table the result is a default-built table, whatever the other files hold.
  if (characters.empty()) return {};
  std::unordered_map<char32_t, char32_t> variants;
  if (variant == i18n::TraditionalVariant::Taiwan) variants = loadOpenccCharacters(directory + "/TWVariants.ocd2");
  if (variant == i18n::TraditionalVariant::HongKong) variants = loadOpenccCharacters(directory + "/HKVariants.ocd2");
  return i18n::TraditionalTable(std::move(characters), loadOpenccPhrases(directory + "/STPhrases.ocd2"),
                                std::move(variants));
}

}  // namespace zavik::platform::posix
