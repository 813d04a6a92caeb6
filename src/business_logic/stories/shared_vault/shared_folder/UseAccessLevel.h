#pragma once

// The user's access level on an element of the current vault, which the
// screens and the item, folder and selection stories use to decide what to
// offer or allow: owner outside shared vaults; in a Pro vault the level of
// the element's shared vault (blind when the vault holds no such shared
// vault); in a personal vault the user's level in its shared vault (reader
// when the vault holds no such shared vault). Blind when no vault is current
// or it has no orchestrator.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QString>

// Read once.
AccessLevel useAccessLevel(const QString& elementId);

// The screens' form: with listen, follows the current vault and every change
// of a vault's state, and emits changed() when the level changes; without,
// read once and never changes.
class UseAccessLevel : public QObject {
    Q_OBJECT
public:
    UseAccessLevel(QString elementId, bool listen, QObject* parent = nullptr);
    AccessLevel level() const { return m_level; }
signals:
    void changed();

private:
    void refresh();
    QString m_elementId;
    AccessLevel m_level;
    Subscription m_vaultSubscription;
    Subscription m_stateSubscription;
};
