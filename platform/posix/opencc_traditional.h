#pragma once
// The Traditional Chinese table of one regional variant from the system's
// OpenCC dictionaries: STPhrases, STCharacters, then TWVariants (Taiwan),
// HKVariants (Hong Kong) or nothing more (standard forms).
#include <string>

#include "i18n/traditional.h"
#include "platform/posix/opencc_characters.h"

namespace zavik::platform::posix {

// Never throws. Without STCharacters the table is unavailable; a missing
// phrase or variant dictionary leaves only that part out.
i18n::TraditionalTable loadOpenccTraditional(i18n::TraditionalVariant variant,
                                             const std::string& directory = kOpenccDirectory);

}  // namespace zavik::platform::posix
