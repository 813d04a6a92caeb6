#pragma once

// The import and export stories as the import screen and the export flow of
// the vault settings call them, through StoryInterface.h.

#include "business_logic/stories/import/ImportExportStories.h"

#include <QCoroTask>

#include <memory>

class ImportExportScreenStories {
public:
    virtual ~ImportExportScreenStories() = default;

    virtual QCoro::Task<> storyOnImportPressed(ImportStoryCallbacks callbacks) = 0;
    virtual QCoro::Task<> storyExportVault(ExportStoryCallbacks callbacks) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<ImportExportScreenStories> makeProduction();
};
