/*
 * Builds the addresses of the legal pages from the deployment's origin, a language and a page
 * path, and opens them for the current locale. openTOS and openPrivacyPolicy both pass through
 * openQuietly, and the tile's click goes the same way, so an exception while opening ends in a
 * report under the caller's name.
 */
#include "gui/widgets/LegalLinks.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/ClickableArea.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString legalUrl(const QString& localeName, const QString& page) {
    // Only the exact name "fr" selects French; any other name, "fr_CA" included, gives "en".
    const QString language = localeName == QStringLiteral("fr") ? QStringLiteral("fr") : QStringLiteral("en");
    return DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/") + language + page;
}

void openQuietly(const QString& url, const QString& context) {
    try {
        serviceOpenUrl(url);
    } catch (...) {
        reportException(std::current_exception(), context);
    }
}

}  // namespace

QString getTermsOfServiceUrl(const QString& localeName) { return legalUrl(localeName, QStringLiteral("/CGVU")); }

QString getPrivacyPolicyUrl(const QString& localeName) {
    return legalUrl(localeName, QStringLiteral("/appPrivacyPolicy"));
}

void openTOS() { openQuietly(getTermsOfServiceUrl(AppLocalizations::current().localeName()), QStringLiteral("openTOS")); }

void openPrivacyPolicy() {
    openQuietly(getPrivacyPolicyUrl(AppLocalizations::current().localeName()), QStringLiteral("openPrivacyPolicy"));
}

PrivacyPolicyTile::PrivacyPolicyTile(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Icons::pixmap(u"info", TessarynColors::icon, 24, devicePixelRatioF()));
    row->addWidget(icon);
    // The translated link text is escaped because it is placed inside markup; the <u> element only
    // styles it, and the click is handled by the ClickableArea around the label.
    m_text = new QLabel(tr("You can also read our ") + QStringLiteral("<u style=\"font-weight:500\">") +
                        tr("privacy policy").toHtmlEscaped() + QStringLiteral("</u>"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setFont(OstrelFont::bodyNormal().font);
    // Caps the label at two lines of its own font, with 2 pixels to spare, so the font must be set
    // before this.
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * 2 + 2);
    row->addWidget(new ClickableArea([] { openPrivacyPolicy(); }, m_text), 1);
}
