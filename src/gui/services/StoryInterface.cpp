#include "gui/services/StoryInterface.h"

#include <string>

void notImplementedStory(const char* storyName) {
    throw NotImplementedError(std::string("Story not built yet: ") + storyName);
}
