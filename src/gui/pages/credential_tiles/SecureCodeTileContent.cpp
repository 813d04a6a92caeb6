/*
 * Shows an unfolded secure code as a stack of cards that depends on the user's access level. The
 * body watches that level and builds all its cards again on each change, so a right gained or lost
 * shows at once. The code and the note are handed to a card only when the level allows it.
 */
#include "gui/pages/credential_tiles/SecureCodeTileContent.h"

#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"

#include <QVBoxLayout>

CodeCard::CodeCard(QString code, QWidget* parent) : QWidget(parent), m_code(std::move(code)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = tr("Code");
    auto* subtitle = new TileCardTextSubtitle(m_code);
    // Plain text, so a code such as "<b>1" shows as typed and is not read as markup.
    subtitle->setTextFormat(Qt::PlainText);
    m_card = new TileCard(title, subtitle, [this, title] { ClipboardButton::copyValue(m_code, title, true); },
                          {new ClipboardButton(m_code, title, true)}, this);
    layout->addWidget(m_card);
}

SecureCodeTileContent::SecureCodeTileContent(SecureCodeStatePtr code, QWidget* parent)
    : QWidget(parent), m_code(std::move(code)) {
    m_layout = new QVBoxLayout(this);
    // 8 px inside the row that hosts the body.
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(8);
    m_level = storyInterface<CredentialTileStories>().watchAccessLevel(m_code->id());
    m_levelSubscription = m_level->subscribe([this](const AccessLevel&) { rebuild(); });
    rebuild();
}

bool SecureCodeTileContent::maySee() const { return maySeeSecrets(m_level->value()); }

void SecureCodeTileContent::rebuild() {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() frees the card only once the event loop runs, so it is hidden now to
            // keep it from showing beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() gives up the layout item, which must be deleted separately from its widget.
        delete item;
    }
    m_codeCard = nullptr;
    const bool see = maySee();
    if (see) {
        m_codeCard = new CodeCard(m_code->code(), this);
        m_layout->addWidget(m_codeCard);
    } else {
        m_layout->addWidget(new NoAccessContentCard(tr("Code"), this));
    }
    // Without the right, the note card still tells that a note exists but receives an empty
    // string.
    if (m_code->note() && !m_code->note()->isEmpty())
        m_layout->addWidget(new NoteCard(see ? *m_code->note() : QString(), see, this));
}

void SecureCodeTileContent::copyCode(const SecureCodeState& code, bool maySee) {
    if (!maySee || code.code().isEmpty()) return;
    ClipboardButton::copyValue(code.code(), tr("Code"), true);
}
