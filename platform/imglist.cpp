// Image lists of icons.
#include "imglist.h"

#include "graphics.h"

// Keeps icon handles in the order added and owns them: an index from AddIcon stays good until
// Clear, which destroys the icons. Draw relies on Icon's range check to skip a bad index.
TImageList::TImageList(TComponent* aowner) : TComponent(aowner) {}

TImageList::~TImageList() { Clear(); }

int TImageList::AddIcon(HICON icon) {
    if (!icon) return -1;
    ficons.push_back(icon);
    return Count() - 1;
}

HICON TImageList::Icon(int index) const {
    return index >= 0 && index < Count() ? ficons[static_cast<size_t>(index)] : nullptr;
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
    if (HICON icon = Icon(index)) DrawIconEx(canvas->Handle(), x, y, icon, Width, Height, 0, nullptr, DI_NORMAL);
}

void TImageList::Clear() {
    for (HICON icon : ficons) DestroyIcon(icon);
    ficons.clear();
}
