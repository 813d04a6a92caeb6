#include "gui/services/ScreenFactory.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QHash<QString, ScreenFactory::Builder>& builders() {
    static QHash<QString, ScreenFactory::Builder> value;
    return value;
}

}  // namespace

void ScreenFactory::registerScreen(const QString& name, Builder builder) { builders().insert(name, std::move(builder)); }

void ScreenFactory::unregisterScreen(const QString& name) { builders().remove(name); }

bool ScreenFactory::isRegistered(const QString& name) { return builders().contains(name); }

ScreenFactory::Builder ScreenFactory::builderOf(const QString& name) { return builders().value(name); }

Route* ScreenFactory::create(ScreenName name, const ScreenArguments& arguments) {
    const QString text = name.text();
    const auto it = builders().constFind(text);
    if (it != builders().constEnd()) return (*it)(arguments);
    reportException(std::make_exception_ptr(UnregisteredScreenError(text)), QStringLiteral("ScreenFactory.create"));
    return new PlaceholderPage(text, arguments);
}

PlaceholderPage::PlaceholderPage(const QString& screenName, const ScreenArguments& arguments, QWidget* parent)
    : Route(screenName, Kind::page, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* title = new QLabel(screenName, this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(OstrelFont::elementTitle().font);
    layout->addWidget(title);
    for (const ScreenArguments::Argument& argument : arguments.arguments()) {
        auto* line = new QLabel(argument.name + QStringLiteral(": ") + externalDisplayText(argument.displayed), this);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setFont(OstrelFont::bodyNormal().font);
        layout->addWidget(line);
    }
    layout->addStretch(1);
}

void pushVaultScreen(Navigator* navigator, bool shouldPromptPasswordSetup, bool shouldSuggestBiometry) {
    if (!navigator) return;
    navigator->push(ScreenFactory::create(ScreenNames::VaultScreen,
                                          ScreenArguments()
                                              .set(QStringLiteral("shouldPromptPasswordSetup"), shouldPromptPasswordSetup)
                                              .set(QStringLiteral("shouldSuggestBiometry"), shouldSuggestBiometry)));
}
