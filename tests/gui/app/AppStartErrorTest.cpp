// The start-error page: its paragraphs in the language of the rule, the
// build's support address, the error and its stack in red, as plain text.

#include "gui/app/AppStartError.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

TEST(AppStartErrorTest, ParagraphsInTheLanguageThenTheErrorAndItsStackInRed) {
    const struct {
        AppLanguage language;
        const char16_t* message;
    } cases[] = {
        {AppLanguage::english,
         u"The app could not initialize.\n\nDo not uninstall the app because that would remove your data.\n\n"
         u"Write to help@example.test."},
        {AppLanguage::french,
         u"L'application n'a pas pu s'initialiser.\n\nNe désinstallez pas l'application pour ne pas perdre vos "
         u"données.\n\nÉcrivez à help@example.test."},
    };
    for (const auto& c : cases) {
        guitest::ScopedLanguage language(c.language);
        AppStartError page(QStringLiteral("<b>StateError</b>\u202E"), QStringLiteral("#0 0x1 in main"),
                           QStringLiteral("help@example.test"));
        guitest::showActive(page);
        const AppStartErrorTranslatedMessage* message = page.message();
        EXPECT_EQ(message->messageLabel()->text(), QString::fromUtf16(c.message));
        EXPECT_EQ(message->messageLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        EXPECT_EQ(message->errorLabel()->text(), QStringLiteral("<b>StateError</b>"));
        EXPECT_EQ(message->stackLabel()->text(), QStringLiteral("#0 0x1 in main"));
        for (const QLabel* label : {message->messageLabel(), message->errorLabel(), message->stackLabel()}) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        for (const QLabel* label : {message->errorLabel(), message->stackLabel()}) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xE5, 0x3E, 0x3E));
        }
        EXPECT_EQ(message->errorLabel()->y() - (message->messageLabel()->geometry().bottom() + 1),
                  AppStartError::kErrorGap);
        EXPECT_EQ(message->mapTo(&page, QPoint(0, 0)), QPoint(AppStartError::kMargin, AppStartError::kMargin));
        EXPECT_NE(page.findChild<QScrollArea*>(), nullptr);
    }
}

TEST(AppStartErrorTest, TheStackIsTheExceptionsOwnWhenItCarriesOne) {
    const std::exception_ptr withStack = std::make_exception_ptr(
        UnknownError(std::make_exception_ptr(std::runtime_error("disk")), QStringLiteral("#0 own frame")));
    EXPECT_EQ(AppStartError::stackOf(withStack, QStringLiteral("#0 catch site")), QStringLiteral("#0 own frame"));
    const std::exception_ptr without = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_EQ(AppStartError::stackOf(without, QStringLiteral("#0 catch site")), QStringLiteral("#0 catch site"));
    EXPECT_EQ(AppStartError::errorTextOf(without), QStringLiteral("disk"));
}

}  // namespace
