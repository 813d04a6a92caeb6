#include "gallery/Gallery.h"

namespace {
std::vector<GalleryState>& registry() {
    static std::vector<GalleryState> value;
    return value;
}
}  // namespace

bool Gallery::add(GalleryState state) {
    registry().push_back(std::move(state));
    return true;
}

const std::vector<GalleryState>& Gallery::states() { return registry(); }
