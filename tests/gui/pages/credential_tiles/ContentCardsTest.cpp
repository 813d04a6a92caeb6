// The shared cards: the note behind its see button and its dialog, and the
// "Forbidden access." card that stands for a hidden field.

#include "gui/pages/credential_tiles/ContentCards.h"

#include "CredentialTilesFixture.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/TileCard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace credentialtilestest;

namespace {

// Shows note cards at different access rights and checks both what is visible on the card and what
// opens from it. Each card goes through show(), its labels are read back with labelTexts(), and
// the top route tells whether a dialog is open. The sample note mixes tags, an ampersand and a
// blank line, so any rich-text handling would alter it and break the comparison.
const QString kNote = QStringLiteral("first line <b>bold?</b>\nsecond line\n\nfourth & last");

class ContentCardsTest : public CredentialTilesTest {
protected:
    template <class Card, class... Args>
    Card* show(Args&&... args) {
        auto* card = new Card(std::forward<Args>(args)...);
        hostLayout->addWidget(card);
        // Pending layout and show events run here, so callers can click the card or measure it at
        // once.
        testsupport::drainEvents();
        return card;
    }
};

QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts.append(label->text());
    return texts;
}

TEST_F(ContentCardsTest, NoteOpensFromTheCardOrItsButtonInAPlainTextDialog) {
    auto* card = show<NoteCard>(kNote, true);
    ASSERT_NE(card->card(), nullptr);
    // An exact list: with the title as the sole label text, the note itself cannot be sitting in
    // another label before it is opened.
    EXPECT_EQ(labelTexts(card), QStringList{"Note"});
    EXPECT_EQ(card->seeButton()->toolTip(), "See the note");

    for (QWidget* opener : {static_cast<QWidget*>(card->card()->area()), static_cast<QWidget*>(card->seeButton())}) {
        QTest::mouseClick(opener, Qt::LeftButton);
        auto* dialog = top<NoteDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Note");
        EXPECT_EQ(dialog->view()->toPlainText(), kNote);
        EXPECT_TRUE(dialog->view()->isReadOnly());
        EXPECT_TRUE(dialog->view()->textInteractionFlags() & Qt::TextSelectableByMouse);
        ASSERT_EQ(dialog->actions().size(), 1u);
        EXPECT_EQ(dialog->actions()[0]->text(), "CLOSE");
        dialog->actions()[0]->click();
        // Closing must bring the host route back on top, which also gives the second opener the
        // same starting point as the first.
        EXPECT_EQ(top<Route>(), host);
    }
}

TEST_F(ContentCardsTest, LongNoteScrollsInsideTheDialog) {
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines.append(QStringLiteral("line %1").arg(i));
    auto* card = show<NoteCard>(lines.join('\n'), true);
    card->openNote();
    auto* dialog = top<NoteDialog>();
    ASSERT_NE(dialog, nullptr);
    // Equal heights pass: in a window 600 high, a dialog of 600 is accepted and one of 601 is not.
    EXPECT_LT(dialog->height(), window->height() + 1);
    EXPECT_GT(dialog->view()->verticalScrollBar()->maximum(), 0);
}

TEST_F(ContentCardsTest, BlindNoteAndNoAccessCardHoldNoSecret) {
    auto* note = show<NoteCard>(kNote, false);
    EXPECT_EQ(note->card(), nullptr);
    EXPECT_EQ(labelTexts(note), (QStringList{"Note", "Forbidden access."}));
    // Calling the opener directly skips the missing card and button, so the refusal has to come
    // from openNote() itself.
    note->openNote();
    EXPECT_EQ(top<Route>(), host);

    guitest::ScopedLanguage french(AppLanguage::french);
    auto* hidden = show<NoAccessContentCard>(QStringLiteral("Code"));
    EXPECT_EQ(labelTexts(hidden), (QStringList{"Code", "Accès non autorisé."}));
    EXPECT_TRUE(hidden->findChildren<QLabel*>()[1]->font().italic());
}

}  // namespace
