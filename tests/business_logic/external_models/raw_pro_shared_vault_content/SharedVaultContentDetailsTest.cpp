// The clear view of a shared vault's items sent to the Pro server.
#include "business_logic/external_models/raw_pro_shared_vault_content/SharedVaultContentDetails.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedVaultServerView, CarriesOnlySchemeAndHostOfAddresses)
{
    struct Case {
        QString url;
        QString expected;
    };
    const Case cases[] = {
        {"https://bob:hunter2@host.example:8443/private/path?token=abc#frag", "https://host.example"},
        {"http://HOST.example/", "http://host.example"},
        {"mail.example/inbox?u=me", "https://mail.example"},
        {"  ftp://files.example:21/x  ", "ftp://files.example"},
        {"alice:secret@bank.example", "https://"},
        {"", "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(serverViewUrl(c.url), c.expected);
    }
}

TEST(SharedVaultServerView, DetailsWriteTheirKeysInOrder)
{
    const SharedVaultContentDetails details{
        {{"3", {"https://p.example"}, "Partner", std::nullopt}, {"2", {}, "Shop", QString("me")}},
        {{"4", "Alarm"}}};
    EXPECT_EQ(compactJson(details.toMap()),
              R"({"accounts":[{"id":"3","urls":["https://p.example"],"name":"Partner","login":null},)"
              R"({"id":"2","urls":[],"name":"Shop","login":"me"}],"codes":[{"id":"4","name":"Alarm"}]})");
    EXPECT_EQ(compactJson(SharedVaultContentDetails{}.toMap()), R"({"accounts":[],"codes":[]})");
}

} // namespace
