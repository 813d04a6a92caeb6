// The password history: one card per entry in order, dates in the current
// language, masked at first, the copy sensitive, the restore of the last
// entry disabled.

#include "gui/widgets/credential/PasswordHistory.h"

#include "CredentialWidgetsFixture.h"
#include "business_logic/services/DateFormatter.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace credentialwidgetstest;

namespace {

// Turns seconds into the microseconds DateTimeValue is filled with: 1700000000 becomes
// 1700000000000000.
DateTimeValue at(int64_t seconds) { return DateTimeValue{seconds * 1000000, false}; }

// Ordered from the oldest to the current password. Each call builds an equal list, so the tests
// call it again to work out the dates they expect.
std::vector<PasswordHistoryEntry> history() {
    return {PasswordHistoryEntry{"2_1", "first-pass", at(1700000000)},
            PasswordHistoryEntry{"2_1", "second", at(1710000000)},
            PasswordHistoryEntry{"2_1", "current", at(1720000000)}};
}

class PasswordHistoryTest : public CredentialWidgetsTest {};

TEST_F(PasswordHistoryTest, CardsInOrderMaskedRestorableExceptTheLast) {
    QStringList restored;
    auto* page = new PasswordHistory(history(), [&](const QString& password) { restored.append(password); });
    navigator->push(page);
    testsupport::drainEvents();
    EXPECT_EQ(page->titleLabel()->text(), "Password history");
    ASSERT_EQ(page->tiles().size(), 3u);
    const QStringList passwords = {"first-pass", "second", "current"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        PasswordHistoryTile* tile = page->tiles()[i];
        EXPECT_TRUE(tile->isHidden());
        // The mask has one bullet for each character, so "second" shows as six.
        EXPECT_EQ(tile->passwordLabel()->text(), QString(passwords[int(i)].size(), QChar(0x2022)));
        EXPECT_EQ(tile->card()->titleLabel()->text(), getLocalizedYMDHmDateTimeString(history()[i].date, QLocale("en")));
        // The last entry is the password already in use, so only the first two can be restored.
        EXPECT_EQ(tile->restoreButton()->isEnabled(), i < 2);
        EXPECT_EQ(tile->restoreButton()->toolTip(), "Restore password");
        EXPECT_TRUE(tile->copyButton()->isSensitive());
    }
    page->tiles()[1]->restoreButton()->click();
    // Clicking a disabled button in Qt does nothing, so only the middle entry's password is
    // reported.
    page->tiles()[2]->restoreButton()->click();
    EXPECT_EQ(restored, QStringList{"second"});

    // A tap on the card shows the password; the eye hides it again.
    PasswordHistoryTile* first = page->tiles()[0];
    QTest::mouseClick(first->card()->area(), Qt::LeftButton);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->passwordLabel()->text(), "first-pass");
    first->obscureButton()->click();
    EXPECT_TRUE(first->isHidden());

    // The card is masked again at this point, so the copy has to take the real password and not
    // the bullets on the label.
    first->copyButton()->click();
    testsupport::drainEvents();
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    EXPECT_EQ(fakes.clipboard->copies[0].value, "first-pass");
    EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
}

TEST_F(PasswordHistoryTest, DatesAndTextsInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    // Built without a navigator or a restore callback, since only its texts are read.
    PasswordHistory page(history(), {});
    EXPECT_EQ(page.titleLabel()->text(), "Historique des mots de passe");
    EXPECT_EQ(page.tiles()[0]->card()->titleLabel()->text(),
              getLocalizedYMDHmDateTimeString(history()[0].date, QLocale("fr")));
    // Makes sure that the two languages write this date differently; if they didn't, the
    // comparison above would pass with English dates too.
    EXPECT_NE(page.tiles()[0]->card()->titleLabel()->text(),
              getLocalizedYMDHmDateTimeString(history()[0].date, QLocale("en")));
    EXPECT_EQ(page.tiles()[0]->restoreButton()->toolTip(), "Restaurer le mot de passe");
}

}  // namespace
