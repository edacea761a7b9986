#pragma once
// Helpers of the recent-file buttons' tests.
#include "r_edit.h"
#include "r_fileButton.h"

#include <string>
#include <vector>

// The captions of the button's menu's top-level entries, read while it is on show; none without a
// menu.
inline std::vector<std::string> menuCaptions(r_fileButton::TopenFileButton* b) {
    std::vector<std::string> out;
    if (!b->popup) return out;
    r_edit::TmenuItem3* root = b->popup->root.get();
    for (int i = 0; i < root->count(); ++i) out.push_back(root->getMi(i)->caption);
    return out;
}
