/*
 * Opens screens by name through one process-wide table of builder functions. Start-up code fills
 * the table; create() looks the name up, runs the builder with the caller's arguments and hands
 * the route back for a navigator to push. A name that misses the table still yields a route, so
 * callers can push the result of that path without a null check. UnavailableScreen covers the
 * other failure, a known screen whose arguments turned out useless, and relies on being pushed
 * before control returns to the event loop.
 */
#include "gui/services/ScreenFactory.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/theme/OstrelFont.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Built on first use, so a registration made during static initialisation finds the table ready.
// It has no lock: keep its callers on one thread.
QHash<QString, ScreenFactory::Builder>& builders() {
    static QHash<QString, ScreenFactory::Builder> value;
    return value;
}

}  // namespace

// A second registration under the same name replaces the first.
void ScreenFactory::registerScreen(const QString& name, Builder builder) { builders().insert(name, std::move(builder)); }

void ScreenFactory::unregisterScreen(const QString& name) { builders().remove(name); }

bool ScreenFactory::isRegistered(const QString& name) { return builders().contains(name); }

// Test the result before calling it: calling an empty std::function throws.
ScreenFactory::Builder ScreenFactory::builderOf(const QString& name) { return builders().value(name); }

Route* ScreenFactory::create(ScreenName name, const ScreenArguments& arguments) {
    const QString text = name.text();
    const auto it = builders().constFind(text);
    // The builder runs in place inside the table, so it must not register or remove names itself.
    if (it != builders().constEnd()) return (*it)(arguments);
    // The error is wrapped without being thrown, so control goes on to the placeholder.
    reportException(std::make_exception_ptr(UnregisteredScreenError(text)), QStringLiteral("ScreenFactory.create"));
    return new PlaceholderPage(text, arguments);
}

PlaceholderPage::PlaceholderPage(const QString& screenName, const ScreenArguments& arguments, QWidget* parent)
    : Route(screenName, Kind::page, parent) {
    // The text was made when the argument was set: vaultIndex set to int64_t 3 gives "vaultIndex:
    // 3". A name set twice gives two lines, though get() finds the first.
    for (const ScreenArguments::Argument& argument : arguments.arguments())
        m_argumentLines.append(argument.name + QStringLiteral(": ") + argument.displayed);
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(QString(), [this] {
        // The page has no navigator until it is pushed.
        if (navigator()) navigator()->backAction();
    }));
    auto* message = new QLabel(tr("This page is not available."));
    message->setObjectName(QStringLiteral("placeholderMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setFont(OstrelFont::bodyNormal().font);
    column->addWidget(message);
    column->addStretch(1);
}

UnavailableScreen::UnavailableScreen(const QString& screenName, QString message, QWidget* parent)
    : Route(screenName, Kind::page, parent), m_message(std::move(message)) {
    // Pushed in the same turn as it is built: the next turn finds it on its navigator.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Not on a navigator, so there is nothing to leave and no toast is shown.
            if (!navigator()) return;
            finish();
            TessarynNotifications::error(m_message);
        },
        Qt::QueuedConnection);
}

void pushVaultScreen(Navigator* navigator, bool shouldPromptPasswordSetup, bool shouldSuggestBiometry) {
    if (!navigator) return;
    // Both values are stored as bool, and get() matches the exact type, so the builder must read
    // them with get<bool>.
    navigator->push(ScreenFactory::create(ScreenNames::VaultScreen,
                                          ScreenArguments()
                                              .set(QStringLiteral("shouldPromptPasswordSetup"), shouldPromptPasswordSetup)
                                              .set(QStringLiteral("shouldSuggestBiometry"), shouldSuggestBiometry)));
}
