/*
 * Holds the texts and checks that the creation forms share. A returned string is the error to
 * show, and nullopt accepts the value.
 */
#include "gui/pages/vault_creation/VaultCreationRules.h"

#include "gui/l10n/ExternalText.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"


QString VaultCreationRules::nameAlreadyUsed(const QString& name) {
    return tr("Name \"%1\" is already used.").arg(externalDisplayText(name));
}

std::optional<QString> VaultCreationRules::vaultNameError(const std::optional<QString>& name) {
    // Emptiness comes first, so the story is only asked about a real name. A single space is not
    // empty and goes on to the lookup.
    if (!name || name->isEmpty()) return tr("This field is required");
    if (storyInterface<VaultCreationStories>().isVaultNameTaken(*name)) return nameAlreadyUsed(*name);
    return std::nullopt;
}

std::optional<QString> VaultCreationRules::transferCodeError(const QString& code) {
    return PhysicalDataTransferCodeInput::codeValidator(code);
}

TextFieldOptions VaultCreationRules::vaultNameField() {
    TextFieldOptions options;
    options.decoration.label = tr("Name of your vault");
    options.decoration.hint = tr("E.g. ") + QStringLiteral("Alice");
    options.capitalization = TextCapitalization::sentences;
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    // Captures nothing and asks the story at each check, so a name taken since the last one is
    // noticed.
    options.validator = [](const QString& text) { return vaultNameError(text); };
    return options;
}
