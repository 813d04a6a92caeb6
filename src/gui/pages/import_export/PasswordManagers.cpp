/*
 * Builds the browser guides as plain data: a label, a card picture and a list of steps per
 * browser. Three small helpers make the steps, and the table strings them together in the order in
 * which they are to be read. Nothing is kept between calls, so the table follows the language in
 * use when it is asked for.
 */
#include "gui/pages/import_export/PasswordManagers.h"

#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"

namespace {


// Takes a sentence that is already translated: the tr() call stays at the table, around the
// literal, where the translation tools can find it.
GuideStep text(const QString& sentence) { return {GuideStep::Kind::text, sentence}; }
// Addresses are not translated, since they must reach the browser's address bar unchanged. The
// literal is read as Latin-1, so it has to stay within that character set.
GuideStep link(const char* address) { return {GuideStep::Kind::link, QString::fromLatin1(address)}; }
GuideStep menu(const char* icon) { return {GuideStep::Kind::menuIcon, QString::fromLatin1(icon)}; }

}  // namespace

// The texts are translated in the context of ExportPasswordFromAnotherManagerDialog, as a free
// function has no tr() of its own; moving them to another class would lose their existing
// translations. A caller that keeps the result keeps its language too, and has to call again after
// a language change.
std::vector<std::pair<PasswordManager, PasswordManagerData>> getPasswordManagersMap() {
    // Held once because the desktop and the mobile guide show the same picture.
    const QString chromeIcon = QStringLiteral("assets/icons/browsers/chrome.svg");
    return {
        {PasswordManager::chromeDesktop,
         {ExportPasswordFromAnotherManagerDialog::tr("Chrome (Desktop)"),
          chromeIcon,
          {text(ExportPasswordFromAnotherManagerDialog::tr("For the computer version of Chrome, copy and paste this address into the address bar:")),
           link("chrome://password-manager/settings"),
           text(ExportPasswordFromAnotherManagerDialog::tr("Export your passwords from the parameter 'Export passwords' by clicking on the button "
                           "'Download file'."))}}},
        {PasswordManager::chromeMobile,
         {ExportPasswordFromAnotherManagerDialog::tr("Chrome (Mobile)"),
          chromeIcon,
          {text(ExportPasswordFromAnotherManagerDialog::tr("For the mobile version of Chrome, open menu > Settings > Passwords.")),
           menu("more_vert")}}},
        {PasswordManager::brave,
         {ExportPasswordFromAnotherManagerDialog::tr("Brave"),
          QStringLiteral("assets/icons/browsers/brave.svg"),
          {text(ExportPasswordFromAnotherManagerDialog::tr("For Brave, copy and paste this address into the address bar:")),
           link("brave://settings/passwords"), menu("more_vert")}}},
        {PasswordManager::safariDesktop,
         {ExportPasswordFromAnotherManagerDialog::tr("Safari (MacOS)"),
          QStringLiteral("assets/icons/browsers/safari.svg"),
          {text(ExportPasswordFromAnotherManagerDialog::tr("On Safari 15+ (MacOS only), menu File > Export > Passwords."))}}},
        {PasswordManager::firefox,
         {ExportPasswordFromAnotherManagerDialog::tr("Firefox"),
          QStringLiteral("assets/icons/browsers/mozillafirefox.svg"),
          {text(ExportPasswordFromAnotherManagerDialog::tr("For Firefox, copy and paste this address into the address bar:")), link("about:logins"),
           menu("more_horiz")}}},
        {PasswordManager::edge,
         {ExportPasswordFromAnotherManagerDialog::tr("Edge"),
          QStringLiteral("assets/icons/browsers/edge.svg"),
          {text(ExportPasswordFromAnotherManagerDialog::tr("For Edge, copy and paste this address into the address bar:")),
           link("edge://settings/passwords"), menu("more_horiz")}}},
        {PasswordManager::opera,
         {ExportPasswordFromAnotherManagerDialog::tr("Opera"),
          QStringLiteral("assets/icons/browsers/opera.svg"),
          {text(ExportPasswordFromAnotherManagerDialog::tr("For Opera, copy and paste this address into the address bar:")),
           link("opera://settings/passwords"), menu("more_vert")}}},
    };
}
