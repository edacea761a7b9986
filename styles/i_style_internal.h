#pragma once
// What the concerns of the drawer unit share: the style unit's process-wide manager made on first
// need and the colour a colour with tint paints.
#include "r_style.h"
#include "r_style_internal.h"

namespace i_style_internal {

using r_style_internal::manager;
using r_style_internal::painted;

} // namespace i_style_internal
