/*
 * Checks the built-in website table as a whole: one pass tests each name and address and gathers
 * tallies, and exact totals are compared at the end. Adding, removing or editing an entry can
 * therefore require new totals here.
 */
#include "business_logic/services/perso_websites/PersoWebsites.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PersoWebsites, Shape) {
    const std::vector<WebsiteConfig>& sites = persoWebsites();
    // The same address twice means the table is not rebuilt for each call.
    EXPECT_EQ(&sites, &persoWebsites());
    ASSERT_EQ(sites.size(), 185u);

    QSet<QString> names;
    int nonAsciiNames = 0;
    qsizetype longest = 0;
    int withQuery = 0;
    int withFragment = 0;
    for (const WebsiteConfig& site : sites) {
        SCOPED_TRACE(site.name.toStdString());
        EXPECT_FALSE(site.name.isEmpty());
        EXPECT_EQ(site.name, site.name.trimmed());
        names.insert(site.name);
        if (std::any_of(site.name.begin(), site.name.end(), [](QChar c) { return c.unicode() > 127; })) ++nonAsciiNames;
        longest = std::max(longest, site.name.size());

        const QUrl url(site.url, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_FALSE(url.host().isEmpty());
        if (url.hasQuery()) ++withQuery;
        if (url.hasFragment()) ++withFragment;
    }
    // As many distinct names as entries, so no name occurs twice.
    EXPECT_EQ(names.size(), 185);
    EXPECT_EQ(nonAsciiNames, 23);
    // Counted in UTF-16 code units, as QString::size does.
    EXPECT_EQ(longest, 37);
    EXPECT_EQ(withQuery, 31);
    EXPECT_EQ(withFragment, 6);
}

}  // namespace
