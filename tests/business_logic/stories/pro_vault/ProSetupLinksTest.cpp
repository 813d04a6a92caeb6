// Pro server addresses as typed or carried by set-up links, and their
// normalised form.

#include "business_logic/stories/pro_vault/ProSetupLinks.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

#include "support/QtPrinters.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The two web origins that the set-up link checks compare against. They use the reserved "invalid"
// domain, which never resolves, so no real site can be meant.
DeploymentSettings linksDeployment() {
    DeploymentSettings deployment;
    deployment.webApplicationOrigin = QStringLiteral("https://app.company.invalid");
    deployment.publicWebsiteOrigin = QStringLiteral("https://www.company.invalid");
    return deployment;
}

TEST(ProSetupLinksTest, serverAddressesGetTheDefaultOrganisation) {
    struct Row {
        const char* text;
        const char* normalised;
    };
    // An empty path or a lone "/" becomes "/1". A path that already names an organisation is kept
    // as typed, including the closing slash of "/42/". Surrounding spaces go, scheme and host
    // become lower case, and an explicit port such as 8443 stays in front of the added path.
    const std::vector<Row> rows = {
        {"https://pro.company.example", "https://pro.company.example/1"},
        {"https://pro.company.example/", "https://pro.company.example/1"},
        {" https://pro.company.example/ ", "https://pro.company.example/1"},
        {"https://pro.company.example/42", "https://pro.company.example/42"},
        {"https://pro.company.example/42/", "https://pro.company.example/42/"},
        {"https://pro.company.example:8443", "https://pro.company.example:8443/1"},
        {"HTTPS://Pro.Company.Example", "https://pro.company.example/1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ProSetupLinks::storedServerUrl(QString::fromUtf8(row.text)), QString::fromUtf8(row.normalised));
    }
    // An empty path and "/" are the same server; another organisation is not.
    EXPECT_TRUE(ProSetupLinks::isSameServer(QStringLiteral("https://pro.company.example"),
                                            QStringLiteral("https://pro.company.example/")));
    // Both sides are normalised before they are compared: the second loses its capitals and the
    // default https port 443, and its "/" becomes "/1", which equals the first.
    EXPECT_TRUE(ProSetupLinks::isSameServer(QStringLiteral("https://pro.company.example/1"),
                                            QStringLiteral("https://PRO.company.example:443/")));
    // The first address stands for organisation 1 and the second names 42, so the same host is not
    // enough.
    EXPECT_FALSE(ProSetupLinks::isSameServer(QStringLiteral("https://pro.company.example"),
                                             QStringLiteral("https://pro.company.example/42")));
    // Two identical texts still don't count as the same server when neither is an address. A plain
    // text comparison would wrongly say yes.
    EXPECT_FALSE(ProSetupLinks::isSameServer(QStringLiteral("not an address"), QStringLiteral("not an address")));
}

TEST(ProSetupLinksTest, textsThatAreNoServerAddressAreAPlainError) {
    // Each text fails in its own way: empty or blank, a space inside the host, an unclosed IPv6
    // bracket, no scheme, no host, and a scheme that does not lead to a web server.
    for (const char* text : {"", "   ", "https://exa mple.com", "https://[::1", "pro.company.example", "https://",
                             "mailto:it@company.example"}) {
        SCOPED_TRACE(text);
        try {
            (void)ProSetupLinks::serverUriWithDefaultBankId(QString::fromUtf8(text));
            // Reached when no exception came, which means that the text was accepted as an
            // address.
            ADD_FAILURE() << "accepted";
        } catch (const TessarynException&) {
            // This handler stands first on purpose. If InvalidServerUrlError were ever derived
            // from TessarynException, it would be caught here and reported, whereas with the
            // handlers swapped the change would go unnoticed.
            ADD_FAILURE() << "a TessarynException";
        } catch (const InvalidServerUrlError& e) {
            EXPECT_STREQ(e.what(), "Not a valid server url");
        }
    }
}

TEST(ProSetupLinksTest, theServerAddressIsTakenOutOfSetUpLinksOnly) {
    // Encoded once, so ":" and "/" become "%3A" and "%2F" and the address fits into a query
    // parameter.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://pro.company.example/42")));
    struct Row {
        QString text;
        QString expected;
    };
    // A link counts when it has the own scheme or one of the two deployment origins over https,
    // the exact path, and a "url" parameter. In the doubly encoded row "%253A" first becomes "%3A"
    // and then ":". Spaces are trimmed around the link and also around the extracted address, as
    // the "%20" row shows. Another host, http, a longer path or a parameter named "server" leaves
    // the text as it was typed.
    const std::vector<Row> rows = {
        {QStringLiteral("tessaryn://pro-setup?url=") + encoded, QStringLiteral("https://pro.company.example/42")},
        {QStringLiteral("  tessaryn://pro-setup?url=") + encoded + QStringLiteral("  "),
         QStringLiteral("https://pro.company.example/42")},
        // Encoded twice: decoded once more.
        {QStringLiteral("tessaryn://pro-setup?url=https%253A%252F%252Fpro.company.example"),
         QStringLiteral("https://pro.company.example")},
        {QStringLiteral("https://app.company.invalid/pro-setup?url=") + encoded,
         QStringLiteral("https://pro.company.example/42")},
        {QStringLiteral("https://www.company.invalid/pro-setup?url=%20") + encoded,
         QStringLiteral("https://pro.company.example/42")},
        {QStringLiteral("  https://pro.company.example  "), QStringLiteral("https://pro.company.example")},
        // Anything else stays the whole text, trimmed.
        {QStringLiteral("https://app.company.invalid/pro-setup/x?url=") + encoded,
         QStringLiteral("https://app.company.invalid/pro-setup/x?url=") + encoded},
        {QStringLiteral("https://elsewhere.example/pro-setup?url=") + encoded,
         QStringLiteral("https://elsewhere.example/pro-setup?url=") + encoded},
        {QStringLiteral("http://app.company.invalid/pro-setup?url=") + encoded,
         QStringLiteral("http://app.company.invalid/pro-setup?url=") + encoded},
        {QStringLiteral("tessaryn://pro-setup?server=") + encoded, QStringLiteral("tessaryn://pro-setup?server=") + encoded},
        {QStringLiteral("tessaryn://other?url=") + encoded, QStringLiteral("tessaryn://other?url=") + encoded},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(ProSetupLinks::extractServerUrlFromSetupUrl(row.text, linksDeployment()), row.expected);
    }
}

TEST(ProSetupLinksTest, setUpLinksAreTheOwnSchemeOrTheWebApplicationsPage) {
    struct Row {
        const char* link;
        bool isSetUpLink;
    };
    // This check is narrower than the extraction above: the public website's origin is refused
    // here although its links are accepted there. Scheme case and an explicit port 443 make no
    // difference, while port 8443, a closing slash or an extra path segment do. The value of "url"
    // is not judged, so "x" is enough, but the parameter must be present.
    const std::vector<Row> rows = {
        {"tessaryn://pro-setup?url=https%3A%2F%2Fpro.company.example", true},
        {"TESSARYN://pro-setup?url=x", true},
        {"https://app.company.invalid/pro-setup?url=https%3A%2F%2Fpro.company.example", true},
        {"https://app.company.invalid:443/pro-setup?url=x", true},
        {"tessaryn://pro-setup", false},
        {"tessaryn://pro-setup?server=x", false},
        {"https://app.company.invalid/pro-setup", false},
        {"https://app.company.invalid/pro-setup/other?url=x", false},
        {"https://app.company.invalid/pro-setup/?url=x", false},
        {"https://app.company.invalid/x/pro-setup?url=x", false},
        {"https://www.company.invalid/pro-setup?url=x", false},
        {"https://app.company.invalid:8443/pro-setup?url=x", false},
        {"https://elsewhere.example/pro-setup?url=x", false},
        {"http://app.company.invalid/pro-setup?url=x", false},
        {"tessaryn://openidconnect/?url=x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(ProSetupLinks::isProSetupLink(QUrl(QString::fromUtf8(row.link)), linksDeployment()), row.isSetUpLink);
    }
    // The parameter comes back decoded, ready to be used as an address.
    EXPECT_EQ(ProSetupLinks::serverUrlParameter(QUrl(QStringLiteral("tessaryn://pro-setup?url=https%3A%2F%2Fa.example%2F1"))),
              QStringLiteral("https://a.example/1"));
    // A missing parameter gives no value rather than an empty text, so callers can tell the two
    // apart.
    EXPECT_EQ(ProSetupLinks::serverUrlParameter(QUrl(QStringLiteral("tessaryn://pro-setup"))), std::nullopt);
}

}  // namespace
