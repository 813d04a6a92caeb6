#include "gui/services/ClipboardStories.h"

#include "gui/services/StoryInterface.h"

namespace {

class ProductionClipboardStories final : public ClipboardStories {
public:
    QCoro::Task<> storyCopyToClipboard(std::optional<QString>, bool, std::function<void()>,
                                       std::function<void()>) override {
        notImplementedStory("ClipboardStories.storyCopyToClipboard");
        co_return;
    }
};

}  // namespace

std::shared_ptr<ClipboardStories> ClipboardStories::makeProduction() {
    return std::make_shared<ProductionClipboardStories>();
}
