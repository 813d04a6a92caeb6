// The one-time-password card: the press / next window / hidden cycle against
// a clock and ticker driven by hand and the real code generator, the grouped
// code, taps, folding and blind access.

#include "gui/pages/credential_tiles/TotpCard.h"

#include "CredentialTilesFixture.h"
#include "business_logic/services/totp/TotpStories.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/TileCard.h"

#include <QLabel>
#include <QTest>

using namespace credentialtilestest;

namespace {

// The parameters come period first, while the descriptor takes digits before period, so key(60)
// sets a 60-second window and key(std::nullopt, 8) sets eight digits. A value left out stays empty
// and falls to the generator's default; the tests that call key() count on that being a 30-second
// window.
TotpUrlDescriptor key(std::optional<int64_t> period = std::nullopt, std::optional<int64_t> digits = std::nullopt) {
    return TotpUrlDescriptor{QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"), std::nullopt, digits, period};
}

DateTimeValue atMs(int64_t ms) { return DateTimeValue::fromMilliseconds(ms, true); }

class TotpCardTest : public CredentialTilesTest {
protected:
    // Adding the card to the layout hands it to the host widget, so a test deletes it only when
    // the deletion is what it checks. Events are drained so that the card is laid out before it is
    // clicked or read.
    TotpCard* show(TotpUrlDescriptor descriptor, bool maySee = true) {
        auto* card = new TotpCard(std::move(descriptor), maySee);
        hostLayout->addWidget(card);
        testsupport::drainEvents();
        return card;
    }
};

TEST(TotpCardCode, GroupsOfThree) {
    // The groups are cut from the left and the last takes what remains: seven digits end in a lone
    // one, and three or fewer come back unchanged, with no trailing space.
    const std::pair<const char*, const char*> cases[] = {
        {"123456", "123 456"}, {"12345678", "123 456 78"}, {"1234567", "123 456 7"}, {"123", "123"}, {"12", "12"}};
    for (const auto& [code, grouped] : cases)
        EXPECT_EQ(TotpCard::groupedCode(QString::fromLatin1(code)), QString::fromLatin1(grouped)) << code;
}

TEST_F(TotpCardTest, PressShowsTheWindowsRestThenTheNextCodeThenNothingAndRepeats) {
    // 1700000000 is 20 s into a 30-s window: 10 s left.
    const TotpUrlDescriptor descriptor = key();
    TotpCard* card = show(descriptor);
    ASSERT_TRUE(card->code().isEmpty());
    // The second round starts from the time the first one left, so it checks both the reuse of the
    // card and another offset in the window: 25 s left instead of 10.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int64_t press = nowMs;
        // Integer division finds the window of the press and the +1 its end: 1700000000000 / 30000
        // gives 56666666, so the boundary is 1700000010000. A press exactly on a boundary would
        // get a whole window.
        const int64_t boundary = (press / 30000 + 1) * 30000;
        card->generateTotpCode();
        EXPECT_EQ(card->generation(), 1);
        EXPECT_EQ(card->code(), TotpStories::generateTotp(descriptor, atMs(press)));
        EXPECT_EQ(card->codeLabel()->text(), TotpCard::groupedCode(card->code()));
        ASSERT_NE(card->ring(), nullptr);
        EXPECT_EQ(card->ring()->figure(), static_cast<int>((boundary - press) / 1000));
        // Stopping 100 ms before the boundary shows that the ring rounds up: a tenth of a second
        // left still reads 1, never 0.
        advance(boundary - press - 100);
        EXPECT_EQ(card->generation(), 1);
        EXPECT_EQ(card->ring()->figure(), 1);
        advance(100);
        EXPECT_EQ(card->generation(), 2);
        EXPECT_EQ(card->code(), TotpStories::generateTotp(descriptor, atMs(boundary)));
        // Without this line, the check above could pass on two windows that happen to share a
        // code, and a card that never renewed it would go unnoticed.
        EXPECT_NE(card->code(), TotpStories::generateTotp(descriptor, atMs(press)));
        EXPECT_EQ(card->ring()->figure(), 30);
        advance(29900);
        EXPECT_EQ(card->ring()->figure(), 1);
        advance(100);
        EXPECT_EQ(card->generation(), 0);
        EXPECT_TRUE(card->code().isEmpty());
        EXPECT_EQ(card->ring(), nullptr);
        // No code may come back by itself as time passes. From the first round this lands on
        // 1700000045, which is where the second press starts.
        advance(5000);  // a later press, 5 s into another window
        EXPECT_EQ(card->generation(), 0);
    }
}

TEST_F(TotpCardTest, SixtySecondKeyCountsItsOwnWindow) {
    // 1700000000 is 20 s into a 60-s window: 40 s, then the next code from 60.
    const TotpUrlDescriptor descriptor = key(60);
    TotpCard* card = show(descriptor);
    card->generateTotpCode();
    EXPECT_EQ(card->ring()->figure(), 40);
    EXPECT_EQ(card->code(), TotpStories::generateTotp(descriptor, atMs(nowMs)));
    advance(40000);
    EXPECT_EQ(card->generation(), 2);
    EXPECT_EQ(card->ring()->figure(), 60);
    EXPECT_EQ(card->code(), TotpStories::generateTotp(descriptor, atMs(1700000040000)));
    // The clock now reads 1700000099.9, the last tenth of the window that runs from 1700000040 to
    // 1700000100. The expected code is computed for 1700000099, since each instant of a window
    // gives the same code.
    advance(59900);
    EXPECT_EQ(card->generation(), 2);
    EXPECT_EQ(card->code(), TotpStories::generateTotp(descriptor, atMs(1700000099000)));
    advance(100);
    EXPECT_EQ(card->generation(), 0);
}

TEST_F(TotpCardTest, EightDigitCodeIsGrouped) {
    TotpCard* card = show(key(std::nullopt, 8));
    card->generateTotpCode();
    ASSERT_EQ(card->code().size(), 8);
    EXPECT_EQ(card->codeLabel()->text(), card->code().left(3) + ' ' + card->code().mid(3, 3) + ' ' + card->code().mid(6));
}

TEST_F(TotpCardTest, TapGeneratesWithoutCodeAndCopiesWithOne) {
    TotpCard* card = show(key());
    QTest::mouseClick(card->card()->area(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(card->generation(), 1);
    EXPECT_TRUE(fakes.clipboard->copies.empty());
    QTest::mouseClick(card->card()->area(), Qt::LeftButton);
    testsupport::drainEvents();
    // A generation still at 1 proves that the second tap copied the code on show instead of asking
    // for another.
    EXPECT_EQ(card->generation(), 1);
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    // The copied value is the bare code, without the spaces that the label adds.
    EXPECT_EQ(fakes.clipboard->copies[0].value, card->code());
    EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
    EXPECT_EQ(fakes.toasts->shown, QStringList{"success: TOTP code copied to clipboard"});
}

TEST_F(TotpCardTest, DestroyingTheCardDropsItsCountdown) {
    TotpCard* card = show(key());
    card->generateTotpCode();
    ASSERT_EQ(tickers.size(), 1u);
    delete card;
    EXPECT_TRUE(tickers.empty());
    // A ticker that outlived the card would call into freed memory here.
    advance(60000);  // nothing left to tick
}

TEST_F(TotpCardTest, BlindCardShowsForbiddenAccessOnly) {
    TotpCard* card = show(key(), false);
    EXPECT_EQ(card->card(), nullptr);
    // There is no inner card to click, so both entry points are called directly; each must leave
    // the code empty.
    card->tap();
    card->generateTotpCode();
    EXPECT_TRUE(card->code().isEmpty());
    QStringList texts;
    // The search is recursive and the whole list is compared, so an extra label anywhere in the
    // card would fail the test.
    for (const QLabel* label : card->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"TOTP code", "Forbidden access."}));
}

}  // namespace
