#pragma once
// What the concerns of the drawer unit share: the process-wide style manager made on first need
// and the colour a colour with tint paints.
#include "r_style.h"

namespace i_style_internal {

// The process-wide style manager, made when there is none (a new manager makes itself the
// global).
TstyleMan& manager();

// The colour as painted: the colour faded toward white by its tint, -1 for none.
[[nodiscard]] int painted(int colour, int tint);

} // namespace i_style_internal
