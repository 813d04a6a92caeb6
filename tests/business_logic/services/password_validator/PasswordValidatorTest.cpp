// Master-password validator: required field, strict rules, refused characters, both languages.
#include "business_logic/services/password_validator/PasswordValidator.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a value and its settings with the whole message wanted. A nullopt expected means
// the password is accepted; otherwise the text must match exactly, line order included.
struct Case {
    const char* label;
    // Absent and empty get separate rows because both must give the required-field message,
    // whether strict is set or not.
    std::optional<QString> value;
    bool strict;
    AppLanguage language;
    std::optional<QString> expected;
};

TEST(MasterPasswordValidator, MessagesTable)
{
    // Each refused character is listed once, in order of first appearance, with a space between.
    // So "a<b\t<c" ends in "<", a space and the tab, although "<" occurs twice.
    const QString unauthorized = QStringLiteral("Unauthorized character(s) in password: ");
    // The strict rows fix the line order: letter case, number, special character, length, then
    // refused characters last. A refused symbol still counts as the special character, which is
    // why "Abcdefghij1<" gets no rule message. Lax mode drops the rules but goes on refusing
    // characters.
    const Case cases[] = {
        {"absent", std::nullopt, false, AppLanguage::english, QString("This field is required")},
        {"absent strict", std::nullopt, true, AppLanguage::english, QString("This field is required")},
        {"empty strict", QString(), true, AppLanguage::english, QString("This field is required")},
        {"empty French", QString(""), false, AppLanguage::french, QString("Ce champ est requis")},
        {"three letters strict", QString("abc"), true, AppLanguage::english,
         QString("You must add at least one uppercase\nYou must add at least one number\n"
                 "You must add at least one special character\n"
                 "Your password must contain at least 12 characters")},
        {"three letters strict French", QString("abc"), true, AppLanguage::french,
         QString("Vous devez ajouter au moins une majuscule\nVous devez ajouter au moins un chiffre\n"
                 "Vous devez ajouter au moins un caractère spécial\n"
                 "Votre mot de passe doit contenir au moins 12 caractères")},
        {"three letters lax", QString("abc"), false, AppLanguage::english, std::nullopt},
        {"capitals only strict", QString("ABCDEFGHIJKL"), true, AppLanguage::english,
         QString("You must add at least one lowercase\nYou must add at least one number\n"
                 "You must add at least one special character")},
        {"strong", QString("Abcdefghij1!"), true, AppLanguage::english, std::nullopt},
        {"strong with allowed accents and euro", QString("Abcdéfghij1€"), true, AppLanguage::english, std::nullopt},
        {"only symbol refused: no rule message", QString("Abcdefghij1<"), true, AppLanguage::english,
         unauthorized + "<"},
        {"refused twice and tab, lax", QString("a<b\t<c"), false, AppLanguage::english, unauthorized + "< \t"},
        {"refused French", QString("a<b\t<c"), false, AppLanguage::french,
         QString("Votre mot de passe contient un ou plusieurs caractère(s) non autorisé(s) : < \t")},
        {"refused twice and tab, strict", QString("a<b\t<c"), true, AppLanguage::english,
         QString("You must add at least one uppercase\nYou must add at least one number\n"
                 "Your password must contain at least 12 characters\n") +
             unauthorized + "< \t"},
        {"line break is refused", QString("Abcdefghij1!\n"), true, AppLanguage::english, unauthorized + "\n"},
    };
    for (const Case& c : cases) {
        // The rows share one assertion, so the label tells which one failed.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(masterPasswordValidator(c.value, c.language, c.strict), c.expected);
    }
}

TEST(MasterPasswordValidator, CharacterOutsideTheBasicPlaneIsRefusedWithoutFailing)
{
    // The first 12 characters meet every strict rule, so the emoji alone causes the message. Its
    // four UTF-8 bytes become two UTF-16 code units in the QString.
    const auto message = masterPasswordValidator(QString::fromUtf8("Abcdefghij1!\xF0\x9F\x98\x80"), AppLanguage::english, true);
    ASSERT_TRUE(message.has_value());
    // Only the prefix is compared, which leaves open how the refused character itself is shown.
    EXPECT_TRUE(message->startsWith("Unauthorized character(s) in password: "));
    // Messages are joined by line breaks, so having none shows that no rule message came with the
    // refusal.
    EXPECT_FALSE(message->contains('\n'));
}

} // namespace
