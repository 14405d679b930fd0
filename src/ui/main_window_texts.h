#pragma once

#include "settings/languages.h"

namespace norvak::ui::main_texts {

inline constexpr settings::Wording kLineLabelPrefix{"当前节点：", "Line:"};

}  // namespace norvak::ui::main_texts
