#pragma once

// The offline notice of the vault screen: shown only while the current vault
// is a Pro vault and the machine is offline; then a red, centred two-line
// text ("!!! OFFLINE MODE !!!" and what is at stake) in a box 95 % of the
// width, 4 units around it. Follows both values as they change.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QWidget>

#include <optional>

class QLabel;

class OfflineWarning : public QWidget {
    Q_OBJECT

public:
    // online: connectivity(); vault: currentVault().
    OfflineWarning(ObservableValue<bool>& online, ObservableValue<std::optional<CurrentVault>>& vault,
                   QWidget* parent = nullptr);
    // With the run's connectivity and current vault.
    explicit OfflineWarning(QWidget* parent = nullptr);

    bool isShown() const { return m_shown; }
    QLabel* label() const { return m_label; }
    static QString text();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ObservableValue<bool>& m_online;
    ObservableValue<std::optional<CurrentVault>>& m_vault;
    Subscription m_onlineSubscription;
    Subscription m_vaultSubscription;
    QLabel* m_label = nullptr;
    bool m_shown = false;
};
