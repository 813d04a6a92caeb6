/*
 * Checks the persistors that keep one small value per file: the two key pairs of a vault, the
 * device identifier and the preconfiguration. A test places or omits a file, calls the getter, and
 * looks at the result, the bytes and mode left on disk, and what was logged. The key-pair tests
 * run the same body over both persistors through a table of functions. The persistors treat bad
 * content differently: a key pair fails with a typed error, an identifier is replaced by a new
 * one, and a preconfiguration counts as absent with a log line. In each case the tests check that
 * the content stays out of the message or log.
 */
#include "business_logic/platform_and_web_services/local_filesystem/DeviceUUIDPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/GpoConfiguration.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using localfilestest::modeOf;
using testsupport::runTask;

namespace {

class SmallFilePersistorsTest : public localfilestest::LocalFilesTestDirectory {};

// One persistor bound to a fixed vault, so that a test body can run over both without knowing
// which it has. Each call of get or set starts a new task.
struct KeyPairPersistorCase {
    const char* name;
    QString file;
    std::function<QCoro::Task<std::optional<Base64KeyPair>>()> get;
    std::function<QCoro::Task<>(Base64KeyPair)> set;
};

// The 4 passed to get and set has to match the "vault4" in the file name, since the tests place
// and read that file directly.
std::vector<KeyPairPersistorCase> keyPairPersistorCases() {
    return {
        {"authentication", QStringLiteral("vault4.deviceAuthenticationKeyPair.txt"),
         [] { return ProDeviceAuthenticationKeyPairPersistor::get(4); },
         [](Base64KeyPair pair) { return ProDeviceAuthenticationKeyPairPersistor::set(4, std::move(pair)); }},
        {"password backup", QStringLiteral("vault4.devicePasswordBackupKeyPair.txt"),
         [] { return ProDevicePasswordBackupKeyPairPersistor::get(4); },
         [](Base64KeyPair pair) { return ProDevicePasswordBackupKeyPairPersistor::set(4, std::move(pair)); }},
    };
}

// The version digit is 4 and the next group starts with 8, 9, a or b, as RFC 4122 asks of random
// identifiers. Upper case does not match.
const QRegularExpression kLowerCaseUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

}  // namespace

TEST_F(SmallFilePersistorsTest, KeyPairsAreWrittenOwnerOnlyAndReadBack) {
    const Base64KeyPair pair{QStringLiteral("cHVibGlj"), QStringLiteral("c2VjcmV0LXByaXZhdGU=")};
    for (const KeyPairPersistorCase& c : keyPairPersistorCases()) {
        SCOPED_TRACE(c.name);
        // A missing file is no error: get gives no value, and it doesn't create the file either.
        EXPECT_EQ(runTask(c.get()), std::nullopt);
        EXPECT_FALSE(exists(c.file));
        runTask(c.set(pair));
        // Compared byte for byte, so the order of the keys and the absence of spaces are part of
        // the format.
        EXPECT_EQ(readBytes(c.file), R"({"public":"cHVibGlj","private":"c2VjcmV0LXByaXZhdGU="})");
        // Octal 0600: read and write for the owner, nothing for group and others.
        EXPECT_EQ(modeOf(pathOf(c.file)), 0600);
        EXPECT_EQ(runTask(c.get()), pair);
    }
}

TEST_F(SmallFilePersistorsTest, AKeyPairFileMadeWiderByAnOlderVersionIsStillReadAndNarrowed) {
    for (const KeyPairPersistorCase& c : keyPairPersistorCases()) {
        SCOPED_TRACE(c.name);
        placeFile(c.file, R"({"public":"cA==","private":"cw=="})",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Makes sure the file really starts out as 0644; if it were already narrow, the last check
        // would prove nothing.
        ASSERT_EQ(modeOf(pathOf(c.file)), 0644);
        EXPECT_EQ(runTask(c.get()), (Base64KeyPair{QStringLiteral("cA=="), QStringLiteral("cw==")}));
        // Reading alone narrowed the mode, with no set in between.
        EXPECT_EQ(modeOf(pathOf(c.file)), 0600);
    }
}

TEST_F(SmallFilePersistorsTest, ABadKeyPairFileFailsWithATypedErrorNamingTheKeyNotTheValue) {
    struct Case {
        const char* content;
        bool typeError;  // else a format error
        const char* key;
    };
    // Text that is not complete JSON, such as the second one without its closing brace, is a
    // format error at "<root>". An array in place of the object is a type error named after the
    // whole type, and a missing key is reported like one of the wrong type, under its own name.
    const Case cases[] = {
        {"not json at all", false, "<root>"},
        {R"({"public":"cA==","private":"secret-value")", false, "<root>"},
        {R"(["cA==","secret-value"])", true, "Base64KeyPair"},
        {R"({"public":12,"private":"secret-value"})", true, "public"},
        {R"({"public":"cA=="})", true, "private"},
        {R"({"public":"cA==","private":["secret-value"]})", true, "private"},
    };
    for (const KeyPairPersistorCase& persistor : keyPairPersistorCases()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(persistor.name) + ": " + c.content);
            placeFile(persistor.file, c.content);
            // A try block and not EXPECT_THROW, because the key and the text of the error are
            // checked too.
            try {
                runTask(persistor.get());
                ADD_FAILURE() << "a bad key-pair file was read";
            } catch (const JsonError& e) {
                // Both kinds of error are caught as JsonError; the cast tells which one it is.
                EXPECT_EQ(dynamic_cast<const JsonTypeError*>(&e) != nullptr, c.typeError) << e.what();
                EXPECT_EQ(e.key(), c.key);
                // The message can end up in a log, so it may name the key but not carry the value.
                EXPECT_EQ(std::string(e.what()).find("secret-value"), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(SmallFilePersistorsTest, TheDeviceIdentifierIsMadeOnceAndKept) {
    const QString uuid = runTask(DeviceUUIDPersistor::get());
    EXPECT_TRUE(kLowerCaseUuidV4.match(uuid).hasMatch()) << uuid.toStdString();
    EXPECT_EQ(readBytes(QStringLiteral("uuid")), uuid.toLatin1());  // no line feed
    EXPECT_EQ(runTask(DeviceUUIDPersistor::get()), uuid);
    // A later run reads the same file.
    localfilestest::forgetLocalFilesState();
    EXPECT_EQ(runTask(DeviceUUIDPersistor::get()), uuid);
}

TEST_F(SmallFilePersistorsTest, AnUnusableIdentifierFileGetsANewIdentifierAndALogLine) {
    ScopedRecordingReporter reporter;
    // The last text is a valid identifier followed by a line feed: the file has to hold the
    // identifier and nothing else, so this one is replaced too.
    for (const char* content : {"", "garbage-garbage-garbage-garbage-gar", "3f2b8c1e-6d0a-4c8e-9b1f-0a2b3c4d5e6f\n"}) {
        SCOPED_TRACE(content);
        // Leaves only this pass's lines, so exactly one is expected below.
        reporter->logs.clear();
        placeFile(QStringLiteral("uuid"), content);
        const QString uuid = runTask(DeviceUUIDPersistor::get());
        EXPECT_TRUE(kLowerCaseUuidV4.match(uuid).hasMatch()) << uuid.toStdString();
        EXPECT_EQ(readBytes(QStringLiteral("uuid")), uuid.toLatin1());
        ASSERT_EQ(reporter->logs.size(), 1);
        // The first eight characters of the old content must not be logged. An empty text is
        // skipped, because any string contains the empty one and the check would fail.
        if (*content) {
            EXPECT_FALSE(reporter->logs[0].contains(QString::fromLatin1(content).trimmed().left(8)));
        }
    }
    // An identifier written by an older version in upper case is still the device's.
    reporter->logs.clear();
    placeFile(QStringLiteral("uuid"), "3F2B8C1E-6D0A-4C8E-9B1F-0A2B3C4D5E6F");
    // Returned exactly as stored, not turned to lower case, and without a log line.
    EXPECT_EQ(runTask(DeviceUUIDPersistor::get()), QStringLiteral("3F2B8C1E-6D0A-4C8E-9B1F-0A2B3C4D5E6F"));
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(SmallFilePersistorsTest, PreconfigurationIsReadFromTheUsersFile) {
    // Having no file is the normal case and gives the default model; the check below shows that
    // reading doesn't create one.
    EXPECT_EQ(runTask(GpoConfiguration::get()), GpoConfigurationModel{});
    EXPECT_FALSE(exists(QStringLiteral("gpo-configuration.json")));

    struct Case {
        const char* content;
        std::optional<QString> proConfigUrl;
        bool logged;
    };
    // A missing or null key means that nothing is configured and is not logged. A wrong top-level
    // type, a value that is no string and text that is not JSON also give no address, but each
    // leaves one log line.
    const Case cases[] = {
        {R"({"proConfigUrl":"https://pro.example.test/config"})", QStringLiteral("https://pro.example.test/config"),
         false},
        {R"({"other":1})", std::nullopt, false},
        {R"({"proConfigUrl":null})", std::nullopt, false},
        {R"(["https://list.example.test"])", std::nullopt, true},
        {R"({"proConfigUrl":12})", std::nullopt, true},
        {R"(https://plain.example.test)", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // State and log files are both cleared before each case, so that the configuration is read
        // afresh and the count below covers this case alone.
        localfilestest::forgetLocalFilesState();
        for (const QString& name : fileNames()) {
            if (name.startsWith(QStringLiteral("v6-local-"))) QFile::remove(directory() + u'/' + name);
        }
        placeFile(QStringLiteral("gpo-configuration.json"), c.content);
        EXPECT_EQ(runTask(GpoConfiguration::get()), GpoConfigurationModel{c.proConfigUrl});
        const QString log = logText();
        EXPECT_EQ(log.count(QStringLiteral(" - Error in GpoConfiguration.getPreconfiguredUrl: ")), c.logged ? 1 : 0)
            << log.toStdString();
        // Several of the contents include this host name, among them two that are logged: the log
        // line must not quote the file.
        EXPECT_FALSE(log.contains(QStringLiteral("example.test"))) << log.toStdString();
    }
}
