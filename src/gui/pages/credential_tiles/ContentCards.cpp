/*
 * Builds the card that stands in for a secret, the card that leads to a note, and the dialog that
 * shows the note. The right to see is decided once, in NoteCard's constructor: without it the note
 * is dropped and a NoAccessContentCard fills the layout, otherwise the card and its button both
 * call openNote(), which pushes a NoteDialog.
 */
#include "gui/pages/credential_tiles/ContentCards.h"

#include "gui/app/Navigator.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TileCard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

NoAccessContentCard::NoAccessContentCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("noAccessContentCard"));
    // The selector names this object, so the border and background stay on the frame; a bare rule
    // would also reach the labels inside.
    setStyleSheet(QStringLiteral("#noAccessContentCard { background: white; border: 1px solid rgba(46, 56, 98, 26);"
                                 " border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(OstrelFont::hintRegular().font);
    titleLabel->setStyleSheet(QStringLiteral("color: #586081;"));
    auto* forbidden = new QLabel(tr("Forbidden access."), this);
    forbidden->setTextFormat(Qt::PlainText);
    forbidden->setFont(OstrelFont::bodyItalic().font);
    layout->addWidget(titleLabel);
    layout->addWidget(forbidden);
}

NoteCard::NoteCard(QString note, bool maySee, QWidget* parent) : QWidget(parent), m_note(std::move(note)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!maySee) {
        // Cleared as well as not shown: openNote() is public and then finds an empty note and
        // returns. The early return leaves card() and seeButton() null.
        m_note.clear();
        layout->addWidget(new NoAccessContentCard(tr("Note"), this));
        return;
    }
    m_see = new TessarynButton("icon", [this] { openNote(); }, QString(), this);
    m_see->setIconOnly(Icons::icon(u"visibility", TessarynColors::icon, 20), tr("See the note"));
    m_see->setIconSize(QSize(20, 20));
    m_card = new TileCard(tr("Note"), nullptr, [this] { openNote(); }, {m_see}, this);
    layout->addWidget(m_card);
}

void NoteCard::openNote() {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator || m_note.isEmpty()) return;
    navigator->push(new NoteDialog(m_note));
}

NoteDialog::NoteDialog(const QString& note, QWidget* parent) : AppDialog(QStringLiteral("NoteDialog"), parent) {
    setTitle(tr("Note"));
    m_view = new QPlainTextEdit(this);
    m_view->setReadOnly(true);
    // Set after setReadOnly(), which resets the interaction flags; in the other order selection by
    // keyboard could be lost.
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setPlainText(note);
    m_view->setFont(OstrelFont::bodyNormal().font);
    m_view->setMinimumHeight(120);
    contentLayout()->addWidget(m_view);
    addClosingAction(tr("Close"));
}
