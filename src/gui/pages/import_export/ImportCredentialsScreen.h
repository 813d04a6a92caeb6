#pragma once

// The import page: what can be imported, the button that runs the import,
// the guides of common browsers (a grid of cards, two per row) and the column
// names a file may use. The story's notices are toasts; the page closes when
// the import has created its elements, and the question whether to delete the
// imported file comes over whatever screen is then open.

#include "business_logic/stories/import/ImportExportStories.h"
#include "gui/app/Route.h"
#include "gui/pages/import_export/PasswordManagers.h"
#include "gui/widgets/AppDialogs.h"

#include <vector>

class ClickableArea;
class QPushButton;
class QScrollArea;

class ImportCredentialsScreen : public Route {
    Q_OBJECT
public:
    explicit ImportCredentialsScreen(QWidget* parent = nullptr);

    QPushButton* importButton() const { return m_import; }
    // The guide cards, in the order of the guides.
    const std::vector<ClickableArea*>& cards() const { return m_cards; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The label holding the column list.
    QWidget* columnList() const { return m_columns; }

    // The callbacks the page gives the import story (also for the gallery's loader state).
    ImportStoryCallbacks storyCallbacks();
    // The loader's message for a stage.
    static QString progressText(const ImportStoryProgress& progress);
    // The question once the file is imported: "Delete imported file?", the
    // refusal "Do not delete file" (the default) then a red "Delete file" (true).
    static ConfirmationDialog::Options deleteImportedFileQuestion();

private:
    void runImport();
    void openGuide(const PasswordManagerData& data);

    QPushButton* m_import = nullptr;
    std::vector<ClickableArea*> m_cards;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_columns = nullptr;
};

// Registers ImportCredentialsScreen (no argument) in the screen factory.
void registerImportScreens();
