/*
 * Derives e-mail suggestions from the current vault's account lists and narrows them to the text
 * being typed. The shared state gathers, deduplicates and filters the candidates whenever either
 * list changes. Each form object keeps the latest shared list and its own typed text, and signals
 * only when the narrowed result differs.
 */
#include "business_logic/business_state/vault_values/LoginSuggestions.h"

#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/services/RegExp.h"
#include "business_logic/services/connector/EmailExtractorExtension.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/OncePerRun.h"

#include <QSet>

#include <utility>

namespace {

QStringList connectorEmailsForSuggestions(const std::vector<ConnectorAccountStatePtr>& connectors) {
    try {
        return EmailExtractorExtension::extractEmails(connectors);
    } catch (...) {
        // Recomputed at every change of the vault: said once.
        static OncePerRun reported;
        if (reported.firstTime(QStringLiteral("loginSuggestionsState")))
            reportCurrentException(QStringLiteral("loginSuggestionsState"));
        // An empty list lets the caller carry on with the logins alone.
        return {};
    }
}

}  // namespace

CascadeValueNotifier<std::shared_ptr<const QStringList>>& loginSuggestionsState() {
    static CascadeValueNotifier<std::shared_ptr<const QStringList>> value(
        std::make_shared<const QStringList>(),
        [] {
            // The list keeps the order of first appearance while the set answers whether a text
            // was met before: b, a, b gives b, a. Texts that differ only in case are both kept.
            QStringList ordered;
            QSet<QString> seen;
            const auto addOnce = [&ordered, &seen](const QString& text) {
                if (seen.contains(text)) return;
                seen.insert(text);
                ordered.append(text);
            };
            for (const InternetAccountStatePtr& account : *internetAccountListState().value())
                if (!account->login().isEmpty()) addOnce(account->login());
            for (const QString& email : connectorEmailsForSuggestions(*connectorAccountListState().value()))
                addOnce(email);

            auto suggestions = std::make_shared<QStringList>();
            for (const QString& text : std::as_const(ordered))
                if (emailRegExp().match(text).hasMatch()) suggestions->append(text);
            return std::shared_ptr<const QStringList>(std::move(suggestions));
        },
        {internetAccountListState().cascadeIdx(), connectorAccountListState().cascadeIdx()},
        QStringLiteral("loginSuggestionsState"));
    return value;
}

QStringList suggestionsMatching(const QStringList& suggestions, const QString& typed) {
    const QString lowerTyped = typed.toLower();
    QStringList matching;
    // Typing "an" offers "Anna" and "Dan" but not "an" itself. The equality test respects case, so
    // "anna" still offers "Anna". Empty text matches every non-empty suggestion.
    for (const QString& suggestion : suggestions)
        if (suggestion != typed && suggestion.toLower().contains(lowerTyped)) matching.append(suggestion);
    return matching;
}

UseLoginSuggestions::UseLoginSuggestions(QString typed, QObject* parent)
    : QObject(parent), m_typed(std::move(typed)), m_source(loginSuggestionsState().value()) {
    // Filled directly rather than through refresh, so construction emits no signal.
    m_suggestions = suggestionsMatching(*m_source, m_typed);
    m_subscription = loginSuggestionsState().subscribe([this](const std::shared_ptr<const QStringList>& source) {
        m_source = source;
        refresh();
    });
}

void UseLoginSuggestions::setTyped(const QString& typed) {
    if (typed == m_typed) return;
    m_typed = typed;
    refresh();
}

void UseLoginSuggestions::refresh() {
    QStringList next = suggestionsMatching(*m_source, m_typed);
    if (next == m_suggestions) return;
    // Stored before the signal, so a slot that calls suggestions() gets the new list.
    m_suggestions = std::move(next);
    emit changed();
}
