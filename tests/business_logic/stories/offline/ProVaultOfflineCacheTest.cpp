/*
 * Checks the offline cache of a Pro vault, a JSON file per vault index that holds the encrypted
 * data with its password challenge masked, the shared vaults, a stamp and the export permission. A
 * full update writes the file whole, while the partial ones read it, change one part and write it
 * back, so they need a file to start from. The tests go through these operations and then compare
 * either the parsed content or the raw bytes on disk. Operations take turns on one lock in the
 * order they were asked, which several tests probe by starting tasks together and awaiting them in
 * another order. The last test kills a child process in the middle of its writes.
 */
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/offline/HasOfflineCache.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include "support/AsyncTestSupport.h"
#include "support/CrashChild.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

using testsupport::runTask;

namespace {

// The index appears in the file name below, so the two must change together.
constexpr int64_t kCacheVault = 3;
const QString kCacheFile = QStringLiteral("vault3.OFFLINE_CACHE.json");

// The texts all derive from the name, so two calls with the same arguments compare equal, and a
// new name under the same id, such as "B2" for "B", changes them all at once.
ProSharedVaultRemoteData cacheSharedVault(int64_t id, const QString& name) {
    ProSharedVaultRemoteData data;
    data.id = id;
    data.name = name;
    data.accessLevel = OwnerAccess;
    data.encryptedData = QStringLiteral("formatK002-n-") + name;
    data.encryptedKey = QStringLiteral("key-") + name;
    data.lastUpdatedAt = QStringLiteral("stamp-") + name;
    return data;
}

class ProVaultOfflineCacheTest : public localfilestest::LocalFilesTestDirectory {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    // A formatP003 text with its password challenge and response.
    static QString textWithChallenge() {
        return runTask(TessarynCryptographyV2::encryptWithPassword(QStringLiteral("{\"vault\":1}"),
                                                                   QStringLiteral("master password"), true,
                                                                   {.useWeakPasswordSettings = true}));
    }

    // Leaves a cache with stamp "stamp-1" and export allowed. Fields 5 and 6 of the data, counted
    // from 0, are empty, so masking has nothing to change in it.
    void writeFullCache(std::vector<ProSharedVaultRemoteData> sharedVaults) {
        runTask(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("stamp-1"),
                                                             QStringLiteral("formatP003-a-1-2-salt---nonce-box"),
                                                             std::move(sharedVaults), kCacheVault));
    }

    // Throws when there is no cache, so that a missing file fails the test instead of an empty
    // optional being read. The call also leaves "readOfflineCache" in the recorded logs.
    RawProVaultOfflineCacheContent readCache() {
        std::optional<RawProVaultOfflineCacheContent> content =
            runTask(ProVaultOfflineCache::readOfflineCache(kCacheVault));
        if (!content) throw std::runtime_error("no offline cache");
        return *content;
    }

    // Keeps the stored order, so comparing the result checks positions as well as membership.
    static std::vector<int64_t> idsOf(const RawProVaultOfflineCacheContent& content) {
        std::vector<int64_t> ids;
        for (const auto& s : content.sharedVaults) ids.push_back(s.id);
        return ids;
    }

    ScopedRecordingReporter reporter;
};

}  // namespace

TEST_F(ProVaultOfflineCacheTest, MaskingHidesOnlyTheChallengeAndItsResponseAndTheTextStillDecrypts) {
    const QString text = textWithChallenge();
    const QStringList fields = text.split(u'-');
    // Counted from 0, field 5 is the challenge and field 6 its response. These checks stop the
    // test early if the text has another shape, since the indexes below would then point at other
    // fields.
    ASSERT_EQ(fields.size(), 9);
    ASSERT_EQ(fields[5].size(), 24);
    ASSERT_FALSE(fields[6].isEmpty());

    const QString masked = ProVaultOfflineCache::_hideChallenges(text);
    const QStringList maskedFields = masked.split(u'-');
    ASSERT_EQ(maskedFields.size(), 9);
    EXPECT_EQ(maskedFields[5], QString(24, u'*'));
    EXPECT_EQ(maskedFields[6], QString(fields[6].size(), u'*'));
    for (int i : {0, 1, 2, 3, 4, 7, 8}) EXPECT_EQ(maskedFields[i], fields[i]) << "field " << i;
    // Masking puts one star for each character, so the text keeps its length and its dashes stay
    // where they were.
    EXPECT_EQ(masked.size(), text.size());

    // Decryption with the password does not need the two masked fields, which is why the cache can
    // do without them.
    const DecryptionResult clear =
        runTask(TessarynCryptographyV2::decryptWithPassword(masked, QStringLiteral("master password")));
    ASSERT_TRUE(clear.isSuccess);
    EXPECT_EQ(clear.decryptedText, QStringLiteral("{\"vault\":1}"));

    // Empty challenge fields stay empty; texts with fewer fields are left as they are.
    EXPECT_EQ(ProVaultOfflineCache::_hideChallenges(QStringLiteral("formatP003-a-2-3-salt---nonce-box")),
              QStringLiteral("formatP003-a-2-3-salt---nonce-box"));
    EXPECT_EQ(ProVaultOfflineCache::_hideChallenges(QStringLiteral("formatK002-nonce-box")),
              QStringLiteral("formatK002-nonce-box"));
    // Six fields are enough for the challenge but not for a response: "f" is field 5 and becomes
    // one star, and there is no field 6 to mask.
    EXPECT_EQ(ProVaultOfflineCache::_hideChallenges(QStringLiteral("a-b-c-d-e-f")), QStringLiteral("a-b-c-d-e-*"));
}

TEST_F(ProVaultOfflineCacheTest, AFullUpdateStoresTheMaskedTextAndEachOperationLogsItsName) {
    const QString text = textWithChallenge();
    runTask(ProVaultOfflineCache::updateFullOfflineCache(true, false, QStringLiteral("stamp-9"), text,
                                                         {cacheSharedVault(4, QStringLiteral("A"))}, kCacheVault));
    const RawProVaultOfflineCacheContent content = readCache();
    EXPECT_EQ(content.encryptedDataWithoutChallenge, ProVaultOfflineCache::_hideChallenges(text));
    EXPECT_EQ(content.lastUpdatedAt, QStringLiteral("stamp-9"));
    EXPECT_FALSE(content.allowedToExport);
    EXPECT_EQ(content.sharedVaults, (std::vector<ProSharedVaultRemoteData>{cacheSharedVault(4, QStringLiteral("A"))}));
    // Looks at the raw bytes, so the challenge would be found wherever in the file it had been
    // written.
    EXPECT_FALSE(readBytes(kCacheFile).contains(text.split(u'-')[5].toUtf8()));

    runTask(ProVaultOfflineCache::updateProVaultOfflineCache(true, QStringLiteral("s"), text, kCacheVault));
    runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(5, QStringLiteral("B")),
                                                                   kCacheVault));
    runTask(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 5, kCacheVault));
    runTask(ProVaultOfflineCache::removeOfflineCache(kCacheVault));
    // The comparison is exact and in order: one name for each call above, with the
    // "readOfflineCache" entry coming from readCache.
    EXPECT_EQ(reporter->logs,
              (QStringList{"updateFullOfflineCache", "readOfflineCache", "updateProVaultOfflineCache",
                           "updateProSharedVaultOfflineCache", "removeProSharedVaultOfflineCache",
                           "removeOfflineCache"}));
    EXPECT_TRUE(reporter->reports.empty());
}

// The file is written straight from the texts: its bytes are those of the
// content built and serialised whole, for texts of every shape.
TEST_F(ProVaultOfflineCacheTest, TheFileHoldsTheBytesOfTheWholeContentSerialised) {
    // Builds the reference the slow way: a complete content object, masked, serialised in one go
    // and encoded. The file must match it byte for byte, so a difference in escaping or in key
    // order shows too.
    const auto expected = [](const QString& data, const QString& stamp,
                             const std::vector<ProSharedVaultRemoteData>& sharedVaults, bool allowedToExport) {
        RawProVaultOfflineCacheContent content;
        content.encryptedDataWithoutChallenge = ProVaultOfflineCache::_hideChallenges(data);
        content.sharedVaults = sharedVaults;
        content.lastUpdatedAt = stamp;
        content.allowedToExport = allowedToExport;
        return content.toJsonString().toUtf8();
    };
    // Half of a surrogate pair, which has no UTF-8 form of its own. Both ways of writing must
    // replace it alike.
    const QChar lone = QChar(char16_t(0xD800));
    // The shapes run from no dash at all to nine fields, with the masked fields absent, empty or
    // filled. Quotes, backslashes, control characters and surrogate pairs test the escaping both
    // inside and outside the masked fields.
    const QString texts[] = {
        textWithChallenge(),
        QStringLiteral("formatP003-a-2-3-salt---nonce-box"),
        QStringLiteral("a-b-c-d-e-f"),
        QStringLiteral("a-b-c-d-e-"),
        QStringLiteral("a-b-c-d-e-f-"),
        QStringLiteral("no dash at all"),
        QString(),
        QStringLiteral("q\"u-b\\s-c\n-d\x01-e\x1f\t-ch\"al-re\\sp-\xe9t\xe9 \U0001F511-box\x7f"),
        QStringLiteral("a-b-c-d-e-") + lone + QStringLiteral("x-") + lone + QStringLiteral("-n-") + lone,
        QStringLiteral("\U0001F511-\xe9-c-d-e-\U0001F511\U0001F511-\xe9\xe9-n-b"),
    };
    const std::vector<ProSharedVaultRemoteData> shared = {cacheSharedVault(4, QStringLiteral("A\"\xe9")),
                                                          cacheSharedVault(7, QStringLiteral("B"))};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        runTask(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("st\"amp\n"), text, shared,
                                                             kCacheVault));
        EXPECT_EQ(readBytes(kCacheFile), expected(text, QStringLiteral("st\"amp\n"), shared, true));
        // The same bytes with the data's part made ahead.
        placeFile(kCacheFile, "{}");
        // The file was first replaced by "{}", so a rewrite that did nothing would be caught
        // instead of matching the bytes left by the previous one.
        runTask(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("st\"amp\n"),
                                                             ProVaultOfflineCache::startFullOfflineCacheData(text),
                                                             shared, kCacheVault));
        EXPECT_EQ(readBytes(kCacheFile), expected(text, QStringLiteral("st\"amp\n"), shared, true));
        // Doubling the text moves the field limits: "a-b-c-d-e-f" has a field 5 but no field 6,
        // while its double has "fa" as field 5 and "b" as field 6. The shared vaults and the
        // export permission must come through unchanged.
        runTask(ProVaultOfflineCache::updateProVaultOfflineCache(true, QStringLiteral("s2"), text + text, kCacheVault));
        EXPECT_EQ(readBytes(kCacheFile), expected(text + text, QStringLiteral("s2"), shared, true));
        // Takes out the first shared vault, id 4, which leaves the one with id 7 alone in the
        // list.
        runTask(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 4, kCacheVault));
        EXPECT_EQ(readBytes(kCacheFile), expected(text + text, QStringLiteral("s2"), {shared[1]}, true));
    }
    runTask(ProVaultOfflineCache::updateFullOfflineCache(true, false, QStringLiteral("s"), texts[0], {}, kCacheVault));
    EXPECT_EQ(readBytes(kCacheFile), expected(texts[0], QStringLiteral("s"), {}, false));

    // A file that is not valid UTF-8 reads as its decoded text does, as before.
    QByteArray spoiled = expected(QStringLiteral("a-b-c-d-e-f-g-h-i"), QStringLiteral("s"), {}, true);
    // The bytes 0xFF and 0xFE cannot occur in valid UTF-8. They go in place of "h-i", the last two
    // fields, which masking leaves readable.
    spoiled.replace("h-i", "h-\xff\xfe");
    placeFile(kCacheFile, spoiled);
    runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, shared[1], kCacheVault));
    // The reference goes through the same decoding, so the invalid bytes are already replacement
    // characters when the content is serialised again.
    RawProVaultOfflineCacheContent decoded = RawProVaultOfflineCacheContent::fromJsonString(QString::fromUtf8(spoiled));
    decoded.sharedVaults.push_back(shared[1]);
    EXPECT_EQ(readBytes(kCacheFile), decoded.toJsonString().toUtf8());
    // Makes sure the damage really reached the decoded text, without which the comparison above
    // would prove nothing.
    EXPECT_TRUE(decoded.encryptedDataWithoutChallenge.contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(ProVaultOfflineCacheTest, OfflineUseNotAllowedMakesEveryUpdateDeleteTheFile) {
    // The updates are kept as functions because a QCoro task starts running as soon as it is
    // created. Built directly in the table, they would all run before any cache was written.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> updates = {
        {"full", [] { return ProVaultOfflineCache::updateFullOfflineCache(false, true, "s", "d", {}, kCacheVault); }},
        {"full made ahead",
         [] {
             // The data's part is made even though offline use is refused, and it must not end up
             // in the file.
             return ProVaultOfflineCache::updateFullOfflineCache(
                 false, true, "s", ProVaultOfflineCache::startFullOfflineCacheData("d"), {}, kCacheVault);
         }},
        {"vault", [] { return ProVaultOfflineCache::updateProVaultOfflineCache(false, "s", "d", kCacheVault); }},
        {"shared vault",
         [] {
             return ProVaultOfflineCache::updateProSharedVaultOfflineCache(false, cacheSharedVault(1, "A"),
                                                                           kCacheVault);
         }},
        {"removal", [] { return ProVaultOfflineCache::removeProSharedVaultOfflineCache(false, 1, kCacheVault); }},
    };
    for (const auto& [name, update] : updates) {
        SCOPED_TRACE(name);
        // The previous round deleted the file, so each round writes a new one. It holds shared
        // vault 1, the id that the shared vault update and the removal name.
        writeFullCache({cacheSharedVault(1, QStringLiteral("A"))});
        ASSERT_TRUE(runTask(hasOfflineCache(kCacheVault)));
        runTask(update());
        EXPECT_FALSE(exists(kCacheFile));
        EXPECT_FALSE(runTask(hasOfflineCache(kCacheVault)));
    }
}

TEST_F(ProVaultOfflineCacheTest, PartialUpdatesNeverCreateAMissingFile) {
    // Offline use is allowed here, so only the missing file stops these calls. A partial update
    // knows one part of the cache and could not fill in the rest.
    runTask(ProVaultOfflineCache::updateProVaultOfflineCache(true, "s", "formatP003-x", kCacheVault));
    runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(1, "A"), kCacheVault));
    runTask(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 1, kCacheVault));
    EXPECT_FALSE(exists(kCacheFile));
    EXPECT_EQ(runTask(ProVaultOfflineCache::readOfflineCache(kCacheVault)), std::nullopt);
}

TEST_F(ProVaultOfflineCacheTest, SharedVaultUpdatesReplaceInPlaceOrAppendAndRemovalsTakeTheFirstMatch) {
    writeFullCache({cacheSharedVault(1, "A"), cacheSharedVault(2, "B"), cacheSharedVault(3, "C")});

    // Id 2 is already in the list, so its entry is replaced at index 1 and the order stays 1, 2,
    // 3. Id 9 below is unknown and goes to the end.
    runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(2, "B2"), kCacheVault));
    RawProVaultOfflineCacheContent content = readCache();
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(content.sharedVaults[1], cacheSharedVault(2, "B2"));

    runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(9, "Z"), kCacheVault));
    EXPECT_EQ(idsOf(readCache()), (std::vector<int64_t>{1, 2, 3, 9}));

    runTask(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 1, kCacheVault));
    // No shared vault has id 42, so the removal changes nothing and raises nothing.
    runTask(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 42, kCacheVault));
    content = readCache();
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{2, 3, 9}));

    // Fields 5 and 6 are "cc" and "rr", stored as two stars each. Only the data and the stamp
    // change: the shared vaults and the export permission written at the start are kept.
    runTask(ProVaultOfflineCache::updateProVaultOfflineCache(true, "stamp-2", "formatP003-a-1-2-s-cc-rr-n-b",
                                                             kCacheVault));
    content = readCache();
    EXPECT_EQ(content.lastUpdatedAt, QStringLiteral("stamp-2"));
    EXPECT_EQ(content.encryptedDataWithoutChallenge, QStringLiteral("formatP003-a-1-2-s-**-**-n-b"));
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{2, 3, 9}));
    EXPECT_TRUE(content.allowedToExport);
}

TEST_F(ProVaultOfflineCacheTest, AnEmptyFileCountsAsACacheButReadsAsNone) {
    // A file of zero bytes: hasOfflineCache answers true for it, whereas reading gives no content.
    // A partial update then has nothing to change and leaves the file empty.
    placeFile(kCacheFile, {});
    EXPECT_TRUE(runTask(hasOfflineCache(kCacheVault)));
    EXPECT_EQ(runTask(ProVaultOfflineCache::readOfflineCache(kCacheVault)), std::nullopt);
    runTask(ProVaultOfflineCache::updateProVaultOfflineCache(true, "s", "d", kCacheVault));
    EXPECT_EQ(readBytes(kCacheFile), QByteArray());
    EXPECT_FALSE(runTask(hasOfflineCache(kCacheVault + 1)));
}

TEST_F(ProVaultOfflineCacheTest, ACacheThatDoesNotParseRaisesAndIsLeftAsItIs) {
    // Valid JSON with one key missing, "allowedToExport". The error must name that key, and it is
    // a type error, unlike the format error raised for the cut-off text further down.
    const QByteArray spoiled = R"({"encryptedDataWithoutChallenge":"x","sharedVaults":[],"lastUpdatedAt":"s"})";
    placeFile(kCacheFile, spoiled);
    try {
        runTask(ProVaultOfflineCache::readOfflineCache(kCacheVault));
        ADD_FAILURE() << "read";
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.key(), "allowedToExport");
    }
    // The update reads the file before it writes, so the failure comes while the old bytes are
    // still in place.
    EXPECT_THROW(runTask(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(1, "A"),
                                                                                kCacheVault)),
                 JsonTypeError);
    EXPECT_EQ(readBytes(kCacheFile), spoiled);
    placeFile(kCacheFile, "{\"encryptedDataWithoutChallenge\":");
    EXPECT_THROW(runTask(ProVaultOfflineCache::readOfflineCache(kCacheVault)), JsonFormatError);
}

TEST_F(ProVaultOfflineCacheTest, UpdatesStartedTogetherAreEachOneCriticalSectionAndNoneIsLost) {
    // The file has to exist first, since partial updates do nothing without one.
    writeFullCache({});
    // Started together: each read-modify-write waits for the previous one's write.
    auto first = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(1, "A"), kCacheVault);
    auto second = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(2, "B"), kCacheVault);
    auto third = ProVaultOfflineCache::updateProVaultOfflineCache(true, "stamp-3", "formatP003-x", kCacheVault);
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    const RawProVaultOfflineCacheContent content = readCache();
    // Had the updates read the file at the same moment, the last to write would have erased the
    // others' changes. Both ids and the new stamp show that each one started from the previous
    // result.
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(content.lastUpdatedAt, QStringLiteral("stamp-3"));

    // A deletion queued before an update is never undone by it.
    auto removal = ProVaultOfflineCache::removeOfflineCache(kCacheVault);
    // Runs after the deletion, finds no file and, as a partial update, does not create one.
    auto late = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(3, "C"), kCacheVault);
    runTask(std::move(removal));
    runTask(std::move(late));
    EXPECT_FALSE(exists(kCacheFile));
}

TEST_F(ProVaultOfflineCacheTest, FullRewritesQueuedTogetherLandInTheOrderAskedWhicheverIsMadeFirst) {
    // The first rewrite's text takes far longer to make (megabytes to mask and
    // escape) than the second's, and the second is awaited first: the file
    // still ends with the second.
    const QString large = QStringLiteral("formatP003-a-1-2-salt-chal-resp-nonce-") + QString(1024 * 1024, u'A');
    auto first = ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("stamp-1"), large, {},
                                                              kCacheVault);
    auto second = ProVaultOfflineCache::updateFullOfflineCache(true, false, QStringLiteral("stamp-2"),
                                                               QStringLiteral("formatP003-b"), {cacheSharedVault(1, "A")},
                                                               kCacheVault);
    // Awaited in reverse on purpose: the order of the calls decides which rewrite lands last, not
    // the order of the awaits.
    runTask(std::move(second));
    runTask(std::move(first));
    RawProVaultOfflineCacheContent content = readCache();
    EXPECT_EQ(content.lastUpdatedAt, QStringLiteral("stamp-2"));
    // Compared whole without printing it (a megabyte when wrong).
    EXPECT_TRUE(content.encryptedDataWithoutChallenge == QStringLiteral("formatP003-b"));
    EXPECT_FALSE(content.allowedToExport);
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{1}));

    // A rewrite whose text was started ahead, then a shared vault's update
    // asked after it: the update applies to the rewritten file, never under it.
    auto rewrite = ProVaultOfflineCache::updateFullOfflineCache(
        true, true, QStringLiteral("stamp-3"), ProVaultOfflineCache::startFullOfflineCacheData(large),
        {cacheSharedVault(2, "B")}, kCacheVault);
    auto update = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(3, "C"), kCacheVault);
    runTask(std::move(update));
    runTask(std::move(rewrite));
    content = readCache();
    EXPECT_EQ(content.lastUpdatedAt, QStringLiteral("stamp-3"));
    EXPECT_EQ(content.encryptedDataWithoutChallenge.size(), large.size());
    // Id 2 comes from the rewrite and id 3 from the update after it. In the opposite order the
    // rewrite would have replaced the whole list and id 3 would be gone.
    EXPECT_EQ(idsOf(content), (std::vector<int64_t>{2, 3}));
}

TEST_F(ProVaultOfflineCacheTest, AnUpdateWaitsForTheLockHeldElsewhere) {
    writeFullCache({});
    auto holding = [](AsyncLock& lock) -> QCoro::Task<SyncScope> { co_return co_await lock.acquire(); };
    // The scope holds the lock for as long as it lives. Keeping it in an optional lets the test
    // release it at a chosen moment with reset.
    std::optional<SyncScope> held{runTask(holding(ProVaultOfflineCachePersistor::lock()))};
    bool done = false;
    // The lambda has a name because the coroutine reaches its captures through the closure, which
    // must still exist when the coroutine resumes.
    auto update = [&]() -> QCoro::Task<> {
        co_await ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, cacheSharedVault(1, "A"), kCacheVault);
        done = true;
    };
    auto running = update();
    // Gives the update the chance to go as far as it can, so that done being false means it is
    // waiting and not merely that it has not been run yet.
    testsupport::drainEvents();
    EXPECT_FALSE(done);
    // The lock must be released before the update is awaited, or the wait would not end.
    held.reset();
    runTask(std::move(running));
    EXPECT_EQ(idsOf(readCache()), (std::vector<int64_t>{1}));
}

// A child writing the cache again and again, killed while it writes: the file
// left behind is a whole cache, the one before or the one being written.
TEST_F(ProVaultOfflineCacheTest, AChildKilledDuringACacheWriteLeavesACacheThatParses) {
    // Four mebibytes make a write long enough for the kill to be likely to fall inside it.
    constexpr int kPayload = 4 * 1024 * 1024;
    for (const char* killAfter : {"written 1", "written 2", "written 3"}) {
        SCOPED_TRACE(killAfter);
        // The child gets the same data directory and application name as this process, so the file
        // it writes is the one readCache opens afterwards.
        testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                      QCoreApplication::applicationName(), QStringLiteral("http://127.0.0.1:9"),
                                      QStringLiteral("offline-cache-writes"),
                                      QStringList{QString::number(kCacheVault), QString::number(kPayload)});
        child.start();
        ASSERT_TRUE(child.waitForMarker(QString::fromUtf8(killAfter)));
        child.kill();  // the next write has begun
        child.waitForExit();
        // Confirms that the child died from the kill. One that had ended by itself would not have
        // been interrupted in a write.
        ASSERT_TRUE(child.crashed());

        const RawProVaultOfflineCacheContent content = readCache();
        // The stamp is the number of the write that produced the file. At least the first write
        // was complete before the kill, so it cannot be below 1.
        const int n = content.lastUpdatedAt.toInt();
        EXPECT_GE(n, 1);
        // Odd writes hold only "A" and even ones only "B", so stamp 3 must come with a text of "A"
        // alone. A file mixing two writes, or cut short, would fail here or while being parsed.
        EXPECT_EQ(content.encryptedDataWithoutChallenge, QString(kPayload, n % 2 == 1 ? u'A' : u'B'));
    }
}
