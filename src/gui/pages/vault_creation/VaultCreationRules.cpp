#include "gui/pages/vault_creation/VaultCreationRules.h"

#include "gui/l10n/ExternalText.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

QString VaultCreationRules::nameAlreadyUsed(const QString& name) {
    return tr("Name \"%1\" is already used.").arg(externalDisplayText(name));
}

std::optional<QString> VaultCreationRules::vaultNameError(const std::optional<QString>& name) {
    if (!name || name->isEmpty()) return tr("This field is required");
    if (storyInterface<VaultCreationStories>().isVaultNameTaken(*name)) return nameAlreadyUsed(*name);
    return std::nullopt;
}

std::optional<QString> VaultCreationRules::transferCodeError(const QString& code) {
    if (code.isEmpty()) return tr("This field is required");
    const QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() != 3) return tr("Wrong format");
    for (const QString& part : parts) {
        if (perceivedLength(part) != 8) return tr("Wrong format");
    }
    return std::nullopt;
}
