#pragma once

// The logins the account form suggests: the e-mail-shaped logins of the
// current vault's internet accounts, then the e-mail addresses of its
// partner-site accounts, each once.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The non-empty logins in list order, then the partner-site addresses not met
// yet, keeping only what the e-mail expression matches. A new list at every
// recompute. Partner-site data that cannot be read is reported once per run
// and adds no address (the logins are still suggested).
CascadeValueNotifier<std::shared_ptr<const QStringList>>& loginSuggestionsState();

// The suggestions that contain typed, ignoring case, leaving out the one
// exactly equal to typed, in the order of suggestions.
QStringList suggestionsMatching(const QStringList& suggestions, const QString& typed);

// The account form's suggestions for the text typed in the login field,
// following loginSuggestionsState; worked out again only when the typed text
// or the suggestions change.
class UseLoginSuggestions : public QObject {
    Q_OBJECT
public:
    explicit UseLoginSuggestions(QString typed = QString(), QObject* parent = nullptr);

    void setTyped(const QString& typed);
    const QStringList& suggestions() const { return m_suggestions; }

signals:
    void changed();

private:
    void refresh();

    QString m_typed;
    std::shared_ptr<const QStringList> m_source;
    QStringList m_suggestions;
    Subscription m_subscription;
};
