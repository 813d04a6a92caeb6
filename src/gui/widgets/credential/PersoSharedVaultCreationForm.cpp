/*
 * Asks for a folder name and a display name in a dialog and hands both back to an awaiting caller.
 * The constructor wires both ways of confirming, Enter in the second field and the main button, to
 * submit, which is the one place that validates and closes with an answer. Cancel closes without a
 * value, which the caller sees as an empty optional.
 */
#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"

#include "gui/app/Navigator.h"
#include "gui/widgets/TextFields.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A returned text is the error to show, and nullopt means valid. Nothing is trimmed, so a single
// space counts as filled.
std::optional<QString> required(const QString& text) {
    if (text.isEmpty()) return PersoSharedVaultCreationFormDialog::tr("This field is required");
    return std::nullopt;
}

}  // namespace

PersoSharedVaultCreationFormDialog::PersoSharedVaultCreationFormDialog(const QString& vaultName, QWidget* parent)
    : AppDialog(QStringLiteral("_PersoSharedVaultCreationFormDialog"), parent) {
    setDismissOnScrimClick(false);
    setTitle(tr("Create a shared folder"));
    TextFieldOptions folder;
    folder.decoration.label = tr("Shared folder name");
    folder.capitalization = TextCapitalization::sentences;
    folder.textInputAction = TextInputAction::next;
    folder.validator = required;
    m_folderName = new FreezeSafeTextFormField(std::move(folder));
    m_folderName->setObjectName(QStringLiteral("sharedFolderName"));
    contentLayout()->addWidget(m_folderName);

    TextFieldOptions display;
    display.text = vaultName;
    display.decoration.label = tr("Your name to display in the shared folder");
    display.capitalization = TextCapitalization::sentences;
    display.textInputAction = TextInputAction::done;
    display.validator = required;
    display.onSubmitted = [this](const QString&) { submit(); };
    m_displayName = new FreezeSafeTextFormField(std::move(display));
    m_displayName->setObjectName(QStringLiteral("displayName"));
    contentLayout()->addWidget(m_displayName);

    // No default button: Enter belongs to the fields (next, then Finish).
    m_cancel = addAction(tr("Cancel"), [this] { finish(); });
    m_finish = addAction(tr("Finish"), [this] { submit(); }, DialogAction::main);
}

void PersoSharedVaultCreationFormDialog::submit() {
    // The form is put together anew for each attempt, from the fields the dialog keeps.
    Form form;
    form.add(m_folderName);
    form.add(m_displayName);
    // A failed check leaves the dialog open, so the user can correct the field and submit again.
    if (!form.validate()) return;
    finish(Answer{m_folderName->text(), m_displayName->text()});
}

// The name is taken by value, so the coroutine holds its own copy however long the dialog stays
// open.
QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> showPersoSharedVaultCreationForm(
    Navigator& navigator, QString vaultName) {
    auto* dialog = new PersoSharedVaultCreationFormDialog(vaultName);
    // The type given to pushFor has to match the one submit passes to finish; Answer is an alias
    // of it.
    QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> pushed =
        navigator.pushFor<SharedFolderStories::PersoSharedFolderForm>(dialog);
    co_return co_await std::move(pushed);
}
