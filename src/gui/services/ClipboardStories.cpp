/*
 * Forwards the copy buttons' request to the clipboard story and waits until it has ended, keeping
 * no state.
 */
#include "gui/services/ClipboardStories.h"

#include "business_logic/stories/security_features/CopyToClipboardStory.h"
#include "gui/services/StoryInterface.h"

namespace {

class ProductionClipboardStories final : public ClipboardStories {
public:
    QCoro::Task<> storyCopyToClipboard(std::optional<QString> text, bool isSensitive, std::function<void()> onError,
                                       std::function<void()> onSuccess) override {
        // The :: picks the free function; the bare name would be this method again. Both callbacks
        // have one type, onError first.
        QCoro::Task<> copying =
            ::storyCopyToClipboard(std::move(text), isSensitive, std::move(onError), std::move(onSuccess));
        co_await std::move(copying);
    }
};

}  // namespace

std::shared_ptr<ClipboardStories> ClipboardStories::makeProduction() {
    return std::make_shared<ProductionClipboardStories>();
}
