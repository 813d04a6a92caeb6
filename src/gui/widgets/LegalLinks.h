#pragma once

// The product's legal pages on its public web site (the deployment's
// publicWebsiteOrigin), in the screens' language ("en" or "fr"), opened in
// the browser through serviceOpenUrl without waiting; a failure to open is
// reported, never raised into the screen.
//
// PrivacyPolicyTile: an information glyph in a 48 square, 8, then
// "You can also read our " + the underlined, medium "privacy policy" on at
// most two lines; a click anywhere on the text opens the privacy policy.

#include <QString>
#include <QWidget>

QString getTermsOfServiceUrl(const QString& localeName);
QString getPrivacyPolicyUrl(const QString& localeName);
void openTOS();
void openPrivacyPolicy();

class QLabel;

class PrivacyPolicyTile : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPolicyTile(QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};
