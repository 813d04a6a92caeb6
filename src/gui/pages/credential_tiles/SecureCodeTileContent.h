#pragma once

// The body of an unfolded secure code, by the user's level on it (followed
// while the body is shown):
//
// 1. the code card: without the right to see secrets a "Forbidden access."
//    card titled "Code"; otherwise CodeCard, the code in clear with a
//    sensitive copy labelled "Code"; a tap copies;
// 2. the note card (NoteCard) when the note is not empty.
//
// A secret the user may not see never reaches any widget.

#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;
class TileCard;

class CodeCard : public QWidget {
    Q_OBJECT
public:
    explicit CodeCard(QString code, QWidget* parent = nullptr);
    TileCard* card() const { return m_card; }

private:
    QString m_code;
    TileCard* m_card;
};

class SecureCodeTileContent : public QWidget {
    Q_OBJECT
public:
    explicit SecureCodeTileContent(SecureCodeStatePtr code, QWidget* parent = nullptr);

    bool maySee() const;
    CodeCard* codeCard() const { return m_codeCard; }

    // The copy of the code and its toasts ("Code copied to clipboard"), for
    // the card and the list's Ctrl+C; nothing when blind or empty.
    static void copyCode(const SecureCodeState& code, bool maySee);

private:
    void rebuild();

    SecureCodeStatePtr m_code;
    std::shared_ptr<ObservableValue<AccessLevel>> m_level;
    Subscription m_levelSubscription;
    QVBoxLayout* m_layout;
    CodeCard* m_codeCard = nullptr;
};
