#pragma once

// The password history of an internet account, pushed by its password card:
// a page titled "Password history" with one card per entry, in the order
// given (oldest first). A card's title is the entry's date in the current
// language; its subtitle the password, masked while the card's hidden flag is
// set (at first; a tap on the card or the eye button flips it). Its trailing
// buttons: show/hide, copy (a sensitive copy) and "Restore password", which
// hands the password to the restore callback and is disabled on the last
// entry (the account's current password).

#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"

#include <QWidget>

#include <functional>
#include <vector>

class ClipboardButton;
class ObscureTextButton;
class QLabel;
class TessarynButton;
class TileCard;

class PasswordHistoryTile : public QWidget {
    Q_OBJECT
public:
    using OnRestore = std::function<void(const QString& password)>;

    PasswordHistoryTile(PasswordHistoryEntry entry, bool isLast, OnRestore onRestore, QWidget* parent = nullptr);

    bool isHidden() const { return m_hidden.value(); }
    TileCard* card() const { return m_card; }
    QLabel* passwordLabel() const { return m_password; }
    ObscureTextButton* obscureButton() const { return m_obscure; }
    ClipboardButton* copyButton() const { return m_copy; }
    TessarynButton* restoreButton() const { return m_restore; }

private:
    void refresh(bool hidden);

    PasswordHistoryEntry m_entry;
    ObservableValue<bool> m_hidden{true};
    TileCard* m_card;
    QLabel* m_password;
    ObscureTextButton* m_obscure;
    ClipboardButton* m_copy;
    TessarynButton* m_restore;
    Subscription m_subscription;
};

class PasswordHistory : public Route {
    Q_OBJECT
public:
    PasswordHistory(std::vector<PasswordHistoryEntry> entries, PasswordHistoryTile::OnRestore onRestore,
                    QWidget* parent = nullptr);

    const std::vector<PasswordHistoryTile*>& tiles() const { return m_tiles; }
    QLabel* titleLabel() const { return m_title; }

private:
    std::vector<PasswordHistoryTile*> m_tiles;
    QLabel* m_title = nullptr;
};
