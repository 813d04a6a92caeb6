#pragma once

// The recording fake of the import and export stories: each call is appended
// to calls and its callbacks kept, so that a test answers them as it chooses.

#include "gui/pages/import_export/ImportExportFileDialogs.h"
#include "gui/services/ImportExportScreenStories.h"

#include <QStringList>

#include <optional>

class RecordingImportExportStories final : public ImportExportScreenStories {
public:
    QCoro::Task<> storyOnImportPressed(ImportStoryCallbacks callbacks) override {
        calls.append(QStringLiteral("storyOnImportPressed"));
        importCallbacks = std::move(callbacks);
        co_return;
    }
    QCoro::Task<> storyExportVault(ExportStoryCallbacks callbacks) override {
        calls.append(QStringLiteral("storyExportVault"));
        exportCallbacks = std::move(callbacks);
        co_return;
    }

    QStringList calls;
    std::optional<ImportStoryCallbacks> importCallbacks;
    std::optional<ExportStoryCallbacks> exportCallbacks;
};

// File dialogs that answer at once with the chosen path (none by default),
// recording "open <title> <filter>" and "save <title> <name>".
class ChosenFileDialogs final : public ImportExportFileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget*, QString title, QString nameFilter) override {
        calls.append(QStringLiteral("open ") + title + u' ' + nameFilter);
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString title, QString proposedName) override {
        calls.append(QStringLiteral("save ") + title + u' ' + proposedName);
        co_return chosen;
    }

    QStringList calls;
    std::optional<QString> chosen;
};
