#pragma once
// Choosing a text for display: language 2 takes the English literal,
// language 3 the Traditional form of the Simplified literal, anything else
// the Simplified literal. Composed texts convert only their fixed parts:
// tr(lang, "用户名：", "UserName：") + name.
#include <string>
#include <string_view>

namespace zavik::i18n {

std::string tr(int langmode, std::string_view zh, std::string_view en);

// The application title in the given language.
std::string appTitle(int langmode);

inline constexpr std::string_view kTitleZh = "Zavik网游加速器 v2.8";
inline constexpr std::string_view kTitleEn = "Zavik Network Game Client v2.8";

}  // namespace zavik::i18n
