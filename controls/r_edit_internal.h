#pragma once
// What the sources of r_edit share.
#include "forms.h"

namespace r_edit_internal {

// The set's controls put themselves on their owner when it is a windowed control; when that
// fails, or the owner is none, they stay without a parent.
inline void placeOnOwner(TControl* c, TComponent* aowner) {
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) {
        try {
            c->setParent(p);
        } catch (...) {
            // Left without a parent.
        }
    }
}

} // namespace r_edit_internal
