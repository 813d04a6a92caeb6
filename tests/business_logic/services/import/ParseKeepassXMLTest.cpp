/*
 * Checks how KeePass XML turns into account rows, both from decoded text and from UTF-8 bytes. A
 * real export pins the overall result; small documents put together by document, entry and str
 * then test one rule each: folder paths, repeated keys, the recycle bin and the root elements. The
 * failure cases run through both forms and must end in an exception that doesn't quote the file.
 * The last tests cover protected values, one-time key settings and the limits on value and path
 * length.
 */
#include "business_logic/services/import/ParseKeepassXML.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/import/ImportTextDecoding.h"
#include "business_logic/services/import/ImportTestPrinting.h"

#include <gtest/gtest.h>

namespace keepasstest {

using Account = CSVParseResultInternetAccount;
using Rows = std::vector<CSVParseResult>;

Account keepassRow(QString folder, QString name, QString url, QString username, QString password, QString note = {},
                   QString totp = {}) {
    Account a;
    a.folder = std::move(folder);
    a.name = std::move(name);
    // An entry without an address has an empty list, not a list holding one empty string; the two
    // would not compare equal.
    if (!url.isEmpty()) a.urls = {url};
    a.username = std::move(username);
    a.password = std::move(password);
    a.note = std::move(note);
    a.totp = std::move(totp);
    return a;
}

QString entry(const QString& strings) { return QStringLiteral("<Entry>") + strings + QStringLiteral("</Entry>"); }
// Key and value go in unescaped, so callers must pass text that is already valid XML. The
// two-argument arg() fills both places in one pass, so a "%2" inside the key would not be replaced
// in turn.
QString str(const char* key, const char* value) {
    return QStringLiteral("<String><Key>%1</Key><Value>%2</Value></String>")
        .arg(QString::fromUtf8(key), QString::fromUtf8(value));
}
// Meta stands before Root, so the recycle bin's UUID is read before the first group appears.
QString document(const QString& root, const QString& meta = {}) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta>") + meta +
           QStringLiteral("</Meta><Root>") + root + QStringLiteral("</Root></KeePassFile>");
}

// ---- the export keepassxc-cli wrote (tools/fixtures/make_import_fixtures.sh) ------------

TEST(ParseKeepassXML, ReadsTheKeepassxcExportWithoutHistoryOrRecycleBin) {
    const QByteArray bytes = importFixture("keepass_export.xml");
    ASSERT_FALSE(bytes.isEmpty());
    // The text form gets its input without a leading mark, since the decoder is told to skip it.
    const Rows rows = parseKeepassXML(decodeStrictUtf8(bytes, LeadingByteOrderMark::skip));
    // The folder path starts with the database's top group. The backslash in "Work\Home" stands
    // for a slash in the group's name, because "/" separates the levels. One-time key settings are
    // expected as complete otpauth links, with the digits and the period spelled out.
    const Rows expected{
        keepassRow("Database", "Top", "https://top.example", "topuser", "top-pw", "line one\nline two"),
        keepassRow("Database/Work\\Home", "Mail", "https://mail.example", "ann@mail.example", "mail-pw", "",
                   "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=6&period=30"),
        keepassRow("Database/Work\\Home/Deep", "Legacy OTP", "", "bob", "legacy-pw", "",
                   "otpauth://totp/?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60"),
        // Edited: the history's former version is not imported; "Old" went to the recycle bin.
        keepassRow("Database/Personal", "Shop", "https://shop.example", "carol.new", "shop-pw",
                   "added by keepassxc-cli"),
    };
    EXPECT_EQ(rows, expected);
}

// The byte form (what an import reads, block by block) gives the text form's
// rows: the export, accented values, and a declared encoding that is not
// followed since the bytes are UTF-8 whatever it says.
TEST(ParseKeepassXML, TheByteFormReadsLikeTheTextForm) {
    // The last literal is split before "e" because a hex escape takes every hex digit that
    // follows: "\xB6e" would be read as one oversized escape.
    const QByteArray accented = "<KeePassFile><Root><Group><Name>Caf\xC3\xA9</Name><Entry><String><Key>Title</Key>"
                                "<Value>\xE6\x9D\xB1\xE4\xBA\xAC &amp; Z\xC3\xB6" "e</Value></String></Entry>"
                                "</Group></Root></KeePassFile>";
    // The last input declares ISO-8859-1 over UTF-8 bytes. If the declaration were followed, the
    // two bytes of "é" would turn into two characters and the rows would differ.
    for (const QByteArray& bytes : {importFixture("keepass_export.xml"), accented,
                                    QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + accented,
                                    QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + accented}) {
        const Rows expected = parseKeepassXML(decodeStrictUtf8(bytes, LeadingByteOrderMark::skip));
        // Two empty results would compare equal below and prove nothing, for instance if the
        // fixture were missing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(parseKeepassXMLUtf8(checkedUtf8WithoutByteOrderMark(bytes)), expected) << bytes.left(60).constData();
        const QByteArray withMark = "\xEF\xBB\xBF" + bytes;
        EXPECT_EQ(parseKeepassXMLUtf8(checkedUtf8WithoutByteOrderMark(withMark)), expected) << "after a byte-order mark";
    }
    // The loop only shows that both forms agree, so the values are also compared with fixed text
    // here; a mistake shared by both forms would go unnoticed otherwise.
    const Rows rows = parseKeepassXMLUtf8(accented);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<Account>(rows[0]).name, QStringLiteral("東京 & Zöe"));
    EXPECT_EQ(std::get<Account>(rows[0]).folder, QStringLiteral("Café"));
}

// ---- the walk ------------------------------------------------------------------------

TEST(ParseKeepassXML, WalksGroupsDepthFirstInDocumentOrder) {
    // Six entries are placed before, inside and after nested groups, so that any change in the
    // order of the walk moves a row.
    const QString root =
        QStringLiteral("<Group><Name>A</Name>") + entry(str("Title", "a1")) +
        QStringLiteral("<Group><Name>B/C</Name>") + entry(str("Title", "b1")) + QStringLiteral("</Group>") +
        entry(str("Title", "a2")) + QStringLiteral("<Group>") + entry(str("Title", "unnamed group")) +
        QStringLiteral("</Group></Group>") + entry(str("Title", "top")) +
        QStringLiteral("<Group><Name></Name>") + entry(str("Title", "empty name")) + QStringLiteral("</Group>");
    const Rows rows = parseKeepassXML(document(root));
    ASSERT_EQ(rows.size(), 6u);
    const auto folderAndName = [&](std::size_t i) {
        return std::make_pair(csvResultFolder(rows[i]), csvResultName(rows[i]));
    };
    EXPECT_EQ(folderAndName(0), std::make_pair(QStringLiteral("A"), QStringLiteral("a1")));
    // The slash in the name "B/C" becomes a backslash; kept as it is, the path "A/B/C" would look
    // like three levels.
    EXPECT_EQ(folderAndName(1), std::make_pair(QStringLiteral("A/B\\C"), QStringLiteral("b1")));
    EXPECT_EQ(folderAndName(2), std::make_pair(QStringLiteral("A"), QStringLiteral("a2")));
    // A group without a Name element adds nothing to the path, so its entries count to the
    // parent's folder.
    EXPECT_EQ(folderAndName(3), std::make_pair(QStringLiteral("A"), QStringLiteral("unnamed group")));
    EXPECT_EQ(folderAndName(4), std::make_pair(QStringLiteral(""), QStringLiteral("top")));
    // A group named "" at the top has the path "" (its name alone).
    EXPECT_EQ(folderAndName(5), std::make_pair(QStringLiteral(""), QStringLiteral("empty name")));
}

TEST(ParseKeepassXML, EntryStringsLaterKeysWinAndFirstKeyOrValueCounts) {
    // Title occurs twice and the later one is kept, while inside a single String element the first
    // Key and the first Value count. An "otp" value that is no link leaves totp empty, and the
    // entry under History gives no row.
    const QString strings = str("Title", "First") + str("Title", "Second") +
                            QStringLiteral("<String><Key>UserName</Key><Key>ignored</Key><Value>ann</Value>"
                                           "<Value>ignored</Value></String>") +
                            str("otp", "not a link") + QStringLiteral("<History>") +
                            entry(str("Title", "old")) + QStringLiteral("</History>");
    EXPECT_EQ(parseKeepassXML(document(entry(strings))), (Rows{keepassRow("", "Second", "", "ann", "")}));
}

TEST(ParseKeepassXML, TheRecycleBinIsSkippedUnlessDisabled) {
    // Three entries: one live, one directly in the bin and one in a group inside the bin, so
    // skipping has to cover the whole subtree.
    const QString root = QStringLiteral("<Group><UUID>top</UUID><Name>Db</Name>") + entry(str("Title", "live")) +
                         QStringLiteral("<Group><UUID>BIN=</UUID><Name>Recycle Bin</Name>") +
                         entry(str("Title", "deleted")) + QStringLiteral("<Group><Name>Inner</Name>") +
                         entry(str("Title", "deleted too")) + QStringLiteral("</Group></Group></Group>");
    const QString binMeta = QStringLiteral("<RecycleBinUUID>BIN=</RecycleBinUUID>");
    EXPECT_EQ(parseKeepassXML(document(root, binMeta)).size(), 1u);
    // The bin's UUID is still named here, so the disabled flag has to override it; all three
    // entries are then imported.
    EXPECT_EQ(parseKeepassXML(document(root, QStringLiteral("<RecycleBinEnabled>False</RecycleBinEnabled>") + binMeta))
                  .size(),
              3u);
    EXPECT_EQ(parseKeepassXML(document(root)).size(), 3u) << "no bin named";
}

TEST(ParseKeepassXML, RootRulesAndKeepassFileRequired) {
    // Well-formed XML with another root element gets its own exception, which tells a wrong kind
    // of file apart from a damaged one.
    EXPECT_THROW(parseKeepassXML(QStringLiteral("<?xml version=\"1.0\"?><Database><Root/></Database>")),
                 NotKeepassFileException);
    // A missing Root is no error; it simply gives no rows.
    EXPECT_TRUE(parseKeepassXML(QStringLiteral("<KeePassFile><Meta/></KeePassFile>")).empty());
    // Only the first Root counts.
    EXPECT_EQ(parseKeepassXML(QStringLiteral("<KeePassFile><Root>") + entry(str("Title", "a")) +
                              QStringLiteral("</Root><Root>") + entry(str("Title", "b")) +
                              QStringLiteral("</Root></KeePassFile>"))
                  .size(),
              1u);
}

struct KeepassFailure {
    const char* label;
    QString text;
};

class KeepassFailures : public ::testing::TestWithParam<KeepassFailure> {};

// Runs each text through both forms. An entry that can't be read fails the whole import and is not
// skipped, so no partial list is returned.
TEST_P(KeepassFailures, AreUnreadableAndGiveNoRow) {
    try {
        (void)parseKeepassXML(GetParam().text);
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        // Most of the texts contain this word, so a reason that quoted the input would be caught.
        EXPECT_FALSE(e.reason().contains(QStringLiteral("secret"))) << "never quotes the file";
    }
    const QByteArray bytes = GetParam().text.toUtf8();
    EXPECT_THROW((void)parseKeepassXMLUtf8(bytes), ImportFileUnreadableException) << "the byte form";
}

// Builds nested entities in which each level refers ten times to the one below. l1 expands to 10
// copies of the six-letter l0, l2 to 100 and l12 to 10^12, about 6 * 10^12 characters, from a few
// hundred bytes of input. The parser has to stop long before that.
QString laughs() {
    QString dtd = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY l0 \"secret\">");
    for (int i = 1; i <= 12; ++i) {
        dtd += QStringLiteral("<!ENTITY l%1 \"").arg(i);
        for (int k = 0; k < 10; ++k) dtd += QStringLiteral("&l%1;").arg(i - 1);
        dtd += QStringLiteral("\">");
    }
    return dtd + QStringLiteral("]><KeePassFile><Root><Entry><String><Key>Notes</Key><Value>&l12;</Value>"
                                "</String></Entry></Root></KeePassFile>");
}

// The text with content after the root shows that parsing must go on to the end of the document,
// even when the rows are already complete. A value marked Protected holds encrypted data, which
// would otherwise be imported as if it were the password.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepassFailures,
    ::testing::Values(
        KeepassFailure{"BillionLaughs", laughs()},
        KeepassFailure{"ExternalEntity",
                       QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY x SYSTEM "
                                      "\"file:///etc/passwd\">]><KeePassFile><Root><Entry><String><Key>Notes</Key>"
                                      "<Value>&x;</Value></String></Entry></Root></KeePassFile>")},
        KeepassFailure{"Malformed", QStringLiteral("<KeePassFile><Root><Entry><String><Key>secret</Key>")},
        KeepassFailure{"MalformedAfterTheRoot", QStringLiteral("<KeePassFile><Root/></KeePassFile><secret>")},
        KeepassFailure{"StringWithoutValue", document(entry(QStringLiteral("<String><Key>Title</Key></String>")))},
        KeepassFailure{"StringWithoutKey", document(entry(QStringLiteral("<String><Value>x</Value></String>")))},
        KeepassFailure{"ProtectedValueOfADatabaseDocument",
                       document(entry(QStringLiteral("<String><Key>Password</Key><Value Protected=\"True\">"
                                                     "c2VjcmV0</Value></String>")))},
        KeepassFailure{"NotXmlAtAll", QStringLiteral("Title,secret\nBank,pw")}),
    [](const ::testing::TestParamInfo<KeepassFailure>& info) { return std::string(info.param.label); });

TEST(ParseKeepassXML, ProtectInMemoryValuesOfAnExportAreReadAsTheyAre) {
    // ProtectInMemory only asks a program to guard the value in memory; the text itself is plain,
    // unlike a value marked Protected. The password also comes before the title here, so the order
    // of the strings must not matter.
    const QString strings = QStringLiteral("<String><Key>Password</Key><Value ProtectInMemory=\"True\">pw</Value>"
                                           "</String>") +
                            str("Title", "T") + str("UserName", "u");
    EXPECT_EQ(parseKeepassXML(document(entry(strings))), (Rows{keepassRow("", "T", "", "u", "pw")}));
}

TEST(ParseKeepassXML, ABadOneTimeKeyLengthFailsTheReading) {
    // "six" is not a number. The error leaves as a JsonFormatError, not as an
    // ImportFileUnreadableException, so a caller has to handle both types.
    const QString strings = str("Title", "T") + str("TimeOtp-Secret-Base32", "JBSWY3DP") + str("TimeOtp-Length", "six");
    EXPECT_THROW(parseKeepassXML(document(entry(strings))), JsonFormatError);
}

TEST(ParseKeepassXML, AFiftyMegabyteValueIsRefused) {
    QString text = document(entry(QStringLiteral("<String><Key>Notes</Key><Value>") + QString(50'000'000, u'x') +
                                  QStringLiteral("</Value></String>")));
    try {
        (void)parseKeepassXML(text);
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        // The same wording as for an oversized CSV cell, so both formats report this limit alike.
        EXPECT_EQ(e.reason(), QStringLiteral("cell length over the limit"));
    }
}

TEST(ParseKeepassXML, DeeplyNestedGroupsNeitherOverflowNorExhaustMemory) {
    // Each level repeats its parents' names in its path: bounded in all.
    QString root;
    // At depth n the path has 6n - 1 characters, "level" and a slash per level. The longest has
    // 119,999, but all 20,000 together come to about 1.2 * 10^9, which is why the limit applies to
    // their sum.
    for (int i = 0; i < 20'000; ++i) root += QStringLiteral("<Group><Name>level</Name>");
    root += entry(str("Title", "deep"));
    for (int i = 0; i < 20'000; ++i) root += QStringLiteral("</Group>");
    try {
        (void)parseKeepassXML(document(root));
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        // The exact reason shows that the path limit ended the reading, not a limit on nesting or
        // an overflow of the stack.
        EXPECT_EQ(e.reason(), QStringLiteral("folder paths length over the limit"));
    }
}

}  // namespace keepasstest
