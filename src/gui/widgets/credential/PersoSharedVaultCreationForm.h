#pragma once

// The form of a new personal shared folder: "Shared folder name" (empty) and
// "Your name to display in the shared folder" (the vault's name at first),
// both required ("This field is required" under an empty one). Enter in the
// first field moves to the second; in the second it acts as Finish. A click
// outside does nothing; Escape and "Cancel" close it with nothing; "Finish",
// once both are filled, closes it with the two texts as typed.

#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>

#include <optional>

class Navigator;

class PersoSharedVaultCreationFormDialog : public AppDialog {
    Q_OBJECT
public:
    using Answer = SharedFolderStories::PersoSharedFolderForm;

    explicit PersoSharedVaultCreationFormDialog(const QString& vaultName, QWidget* parent = nullptr);

    FreezeSafeTextFormField* folderNameField() const { return m_folderName; }
    FreezeSafeTextFormField* displayNameField() const { return m_displayName; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* finishButton() const { return m_finish; }

private:
    void submit();

    FreezeSafeTextFormField* m_folderName;
    FreezeSafeTextFormField* m_displayName;
    QPushButton* m_cancel;
    QPushButton* m_finish;
};

// The two texts, or none when the dialog closed otherwise.
QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> showPersoSharedVaultCreationForm(
    Navigator& navigator, QString vaultName);
