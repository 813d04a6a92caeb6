/*
 * Starts the import or export story with the screen's callbacks and awaits it, so the caller's
 * task ends only once the story has ended.
 */
#include "gui/services/ImportExportScreenStories.h"

namespace {

class ImportExportScreenStoriesForwarder final : public ImportExportScreenStories {
public:
    QCoro::Task<> storyOnImportPressed(ImportStoryCallbacks callbacks) override {
        // Named before the await, so that the temporaries of the call are gone when this coroutine
        // suspends.
        auto running = ImportExportStories::storyOnImportPressed(std::move(callbacks));
        co_await std::move(running);
    }
    QCoro::Task<> storyExportVault(ExportStoryCallbacks callbacks) override {
        auto running = ImportExportStories::storyExportVault(std::move(callbacks));
        co_await std::move(running);
    }
};

}  // namespace

std::shared_ptr<ImportExportScreenStories> ImportExportScreenStories::makeProduction() {
    return std::make_shared<ImportExportScreenStoriesForwarder>();
}
