#pragma once

// The hooks of the shared-vault screens: the recipients of a Pro shared vault,
// the addresses offered while the user types one to share with, and the
// number of recipients of the shared vault holding an element. Each is a
// small object owned by its widget, holding the screen's state for the
// widget's lifetime; changed() is emitted when what it gives changes.
//
// Fetches run without being awaited. An answer that arrives after its inputs
// changed (another current vault, shared vault or typed text) is dropped;
// among overlapping fetches for the same inputs the last to complete wins.

#include "business_logic/business_to_ui_model/RecipientCandidateListResult.h"
#include "business_logic/business_to_ui_model/RecipientListResult.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

// The recipients of the Pro shared vault numbered sharedVaultId in the current
// Pro vault: loading (at first), an error, or the list. Fetched at
// construction and each time the current vault or the shared vault changes;
// failures are reported under "useProSharedVaultRecipientList".
class UseProSharedVaultRecipientList : public QObject {
    Q_OBJECT
public:
    explicit UseProSharedVaultRecipientList(int64_t sharedVaultId, QObject* parent = nullptr);
    // The result, whose reload calls reload() while this object lives.
    RecipientListResult result() const;
    void setSharedVaultId(int64_t sharedVaultId);
    // Fetches again (nothing without a current Pro vault).
    void reload();
signals:
    void changed();

private:
    QCoro::Task<> load();
    void inputsChanged();
    int64_t m_sharedVaultId;
    std::vector<ProSharedVaultRecipientWithEmail> m_recipients;
    bool m_loading = true;
    bool m_error = false;
    uint64_t m_inputs = 0;
    Subscription m_vault;
};

// The e-mail addresses matching the typed text, from the current Pro vault's
// server: searched at construction and each time the current vault, the
// shared vault or the typed text changes, when the text has at least 3
// characters (shorter texts search nothing and the last candidates stay).
// Failures are reported under "useProSharedVaultRecipientCandidateList".
class UseProSharedVaultRecipientCandidateList : public QObject {
    Q_OBJECT
public:
    UseProSharedVaultRecipientCandidateList(int64_t sharedVaultId, QString typedText, QObject* parent = nullptr);
    RecipientCandidateListResult result() const;
    void setSharedVaultId(int64_t sharedVaultId);
    void setTypedText(const QString& typedText);
    void reload();
signals:
    void changed();

private:
    QCoro::Task<> search();
    void inputsChanged();
    int64_t m_sharedVaultId;
    QString m_typedText;
    QStringList m_candidates;
    bool m_loading = false;
    bool m_error = false;
    uint64_t m_inputs = 0;
    Subscription m_vault;
};

// The number of recipients of the shared vault holding the element: 0 without
// a current vault; for a Pro vault the entry of the orchestrator's recipient
// counts (none without one); for a personal vault the recipients of the
// shared vault in its unlocked state (none while locked or when the shared
// vault is not there). Follows the current vault and what it reads.
class UseSharedVaultRecipientCount : public QObject {
    Q_OBJECT
public:
    explicit UseSharedVaultRecipientCount(QString elementId, QObject* parent = nullptr);
    const std::optional<int64_t>& count() const { return m_count; }
signals:
    void changed();

private:
    void followCurrentVault();
    void refresh();
    QString m_elementId;
    std::optional<int64_t> m_count;
    Subscription m_vault;
    Subscription m_source;
};
