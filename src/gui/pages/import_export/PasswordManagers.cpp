#include "gui/pages/import_export/PasswordManagers.h"

#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"

namespace {

using Dialog = ExportPasswordFromAnotherManagerDialog;

GuideStep text(const QString& sentence) { return {GuideStep::Kind::text, sentence}; }
GuideStep link(const char* address) { return {GuideStep::Kind::link, QString::fromLatin1(address)}; }
GuideStep menu(const char* icon) { return {GuideStep::Kind::menuIcon, QString::fromLatin1(icon)}; }

}  // namespace

std::vector<std::pair<PasswordManager, PasswordManagerData>> getPasswordManagersMap() {
    const QString chromeIcon = QStringLiteral("assets/icons/browsers/chrome.svg");
    return {
        {PasswordManager::chromeDesktop,
         {Dialog::tr("Chrome (Desktop)"),
          chromeIcon,
          {text(Dialog::tr("For the computer version of Chrome, copy and paste this address into the address bar:")),
           link("chrome://password-manager/settings"),
           text(Dialog::tr("Export your passwords from the parameter 'Export passwords' by clicking on the button "
                           "'Download file'."))}}},
        {PasswordManager::chromeMobile,
         {Dialog::tr("Chrome (Mobile)"),
          chromeIcon,
          {text(Dialog::tr("For the mobile version of Chrome, open menu > Settings > Passwords.")),
           menu("more_vert")}}},
        {PasswordManager::brave,
         {Dialog::tr("Brave"),
          QStringLiteral("assets/icons/browsers/brave.svg"),
          {text(Dialog::tr("For Brave, copy and paste this address into the address bar:")),
           link("brave://settings/passwords"), menu("more_vert")}}},
        {PasswordManager::safariDesktop,
         {Dialog::tr("Safari (MacOS)"),
          QStringLiteral("assets/icons/browsers/safari.svg"),
          {text(Dialog::tr("On Safari 15+ (MacOS only), menu File > Export > Passwords."))}}},
        {PasswordManager::firefox,
         {Dialog::tr("Firefox"),
          QStringLiteral("assets/icons/browsers/mozillafirefox.svg"),
          {text(Dialog::tr("For Firefox, copy and paste this address into the address bar:")), link("about:logins"),
           menu("more_horiz")}}},
        {PasswordManager::edge,
         {Dialog::tr("Edge"),
          QStringLiteral("assets/icons/browsers/edge.svg"),
          {text(Dialog::tr("For Edge, copy and paste this address into the address bar:")),
           link("edge://settings/passwords"), menu("more_horiz")}}},
        {PasswordManager::opera,
         {Dialog::tr("Opera"),
          QStringLiteral("assets/icons/browsers/opera.svg"),
          {text(Dialog::tr("For Opera, copy and paste this address into the address bar:")),
           link("opera://settings/passwords"), menu("more_vert")}}},
    };
}
