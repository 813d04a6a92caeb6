#pragma once

// The access screen of a shared vault of a personal vault: its recipients in
// the order they were added (the user's row marked " (me)", owners tagged
// "Owner"), a ⋮ menu on each row the user may act on, and, for owners, the
// floating button that invites a trusted contact. Every change goes through
// a story; the rows follow the shared vault's state as the stories rebuild it.
//
// When the shared vault goes away while the screen is shown (the user was
// excluded, left, or the vault locked), the screen pops back to the vault
// screen once, on the next turn of the event loop.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"
#include "gui/app/Route.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/services/SharingScreenStories.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FloatingActionButton;
class QLabel;
class RecipientRowList;
class RecipientRowModel;

enum class PersoContactAction { exclude, leave, makeOwner, makeNotOwner };

class PersoSharedVaultInfosScreen : public Route {
    Q_OBJECT
public:
    PersoSharedVaultInfosScreen(QString elementId, QString elementName, QWidget* parent = nullptr);
    ~PersoSharedVaultInfosScreen() override;

    // What the screen decides from the shared vault (rebuilt on each change).
    struct Recipient {
        PersoSharedVaultRecipient recipient;
        bool isOwner = false;
        bool isMe = false;
    };
    const std::vector<Recipient>& recipients() const { return m_recipients; }
    bool amOwner() const { return m_amOwner; }
    bool onlyOwner() const { return m_onlyOwner; }

    QLabel* titleLabel() const { return m_title; }
    RecipientRowList* list() const { return m_list; }
    RecipientRowModel* listModel() const { return m_model; }
    // Shown for owners only.
    FloatingActionButton* addButton() const { return m_add; }

    // Opens the menu of the recipient at that position (nothing when its row has none).
    void showMenu(int recipient, QPoint globalPosition);
    ActionMenu* openMenu() const { return m_menu; }

    QCoro::Task<> onAddRecipient();
    QCoro::Task<> onAction(PersoContactAction action, PersoSharedVaultRecipient recipient);

private:
    void rebuild();
    void leaveScreenLater();
    AccessLevel levelOrReader(const std::function<AccessLevel()>& getter);

    QString m_elementId;
    QString m_elementName;
    std::unique_ptr<PersoSharedVaultHook> m_vault;
    std::unique_ptr<MyRecipientIndexHook> m_myIndex;
    std::vector<Recipient> m_recipients;
    bool m_amOwner = false;
    bool m_onlyOwner = false;
    bool m_leaving = false;
    bool m_levelFailureReported = false;
    QLabel* m_title = nullptr;
    RecipientRowModel* m_model = nullptr;
    RecipientRowList* m_list = nullptr;
    FloatingActionButton* m_add = nullptr;
    QPointer<ActionMenu> m_menu;
};
