/*
 * Concatenates the XML by hand, group by group, so the text depends on nothing but `entries`; zero
 * gives 20 empty groups.
 */
#pragma once

// A KeePass XML export of `entries` entries in 20 groups, as keepassxc writes
// them: nested groups, five strings per entry, a one-time key on every tenth.

#include <QString>

inline QString keepassBenchText(int entries) {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile>"
                                  "<Meta><Generator>bench</Generator><RecycleBinEnabled>True</RecycleBinEnabled>"
                                  "<RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAA==</RecycleBinUUID></Meta><Root><Group>"
                                  "<UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Database</Name>");
    // Inserts v without escaping, so callers pass text that is already valid XML, such as &amp;.
    // The two-argument arg fills both places in one pass, so a %1 inside v would stay as it is.
    const auto value = [](const char* key, const QString& v) {
        return QStringLiteral("\n\t\t\t\t<String>\n\t\t\t\t\t<Key>%1</Key>\n\t\t\t\t\t<Value>%2</Value>\n\t\t\t\t</String>")
            .arg(QString::fromLatin1(key), v);
    };
    for (int g = 0; g < 20; ++g) {
        text += QStringLiteral("<Group><UUID>AAAAAAAAAAAAAAAAAAAA%1==</UUID><Name>Group %1</Name>").arg(g, 2, 10, QChar(u'0'));
        // Entry i goes to group i % 20: 45 entries put 3 in each of groups 0 to 4 and 2 in each of
        // the others. As 4 and 10 both divide 20, the filled notes below take up whole groups (0,
        // 4, 8, 12, 16), and the one-time keys fall only in groups 0 and 10.
        for (int i = g; i < entries; i += 20) {
            // The entries share one UUID and creation time; the number i in the title, URL, user
            // name and password tells them apart.
            text += QStringLiteral("\n\t\t\t<Entry><UUID>ZZZZZZZZZZZZZZZZZZZZZZ==</UUID><IconID>0</IconID><Times>"
                                   "<CreationTime>vpqz4g4AAAA=</CreationTime></Times>");
            text += value("Notes", i % 4 == 0 ? QStringLiteral("a note\non two lines") : QString());
            text += value("Password", QStringLiteral("pw-%1-correct &amp; horse").arg(i));
            text += value("Title", QStringLiteral("Account %1").arg(i));
            text += value("URL", QStringLiteral("https://site%1.example/login").arg(i));
            text += value("UserName", QStringLiteral("user%1@example.org").arg(i));
            if (i % 10 == 0) text += value("otp", QStringLiteral("otpauth://totp/A:b?secret=JBFHX9CSUMMI2IFV&amp;period=30&amp;digits=6"));
            text += QStringLiteral("<AutoType><Enabled>True</Enabled></AutoType><History/></Entry>");
        }
        text += QStringLiteral("</Group>");
    }
    return text + QStringLiteral("</Group><DeletedObjects/></Root></KeePassFile>");
}
