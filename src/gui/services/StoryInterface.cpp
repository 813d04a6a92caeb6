/*
 * Turns unbuilt stories into a thrown error, and failures escaping unawaited stories into toasts.
 */
#include "gui/services/StoryInterface.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/widgets/TessarynToasts.h"

#include <string>

void notImplementedStory(const char* storyName) {
    throw NotImplementedError(std::string("Story not built yet: ") + storyName);
}

namespace {

// Taking the story by value keeps it in this coroutine's frame after fireStory returns.
QCoro::Task<> toastingFailure(QCoro::Task<> story) {
    try {
        co_await std::move(story);
    } catch (...) {
        showErrorToast(std::current_exception());
    }
}

}  // namespace

void fireStory(QCoro::Task<> story, const QString& name) { fireAndForget(toastingFailure(std::move(story)), name); }
