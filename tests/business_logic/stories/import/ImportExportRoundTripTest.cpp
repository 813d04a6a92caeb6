// A personal vault's export, written as CSV, XLSX and JSON, imported into a
// second vault through the registered import routine.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/platform_and_web_services/file_formats/GenerateXlsx.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/import/ImportDataHelper.h"

#include <algorithm>

namespace roundtriptest {

using namespace enginetest;

// The settings after the secret all differ from the common TOTP defaults (SHA1, 6 digits, 30
// seconds), so a format that dropped them and fell back on defaults would change the Bank row.
const TotpUrlDescriptor kRoundTripKey{"JBSWY3DPEHPK3PXP", QStringLiteral("SHA256"), 8, 60};

// Seven events give five exported rows, since the two folders appear only as the place of their
// elements. The values are ones a file format can easily damage: a comma, a quote and a line break
// for CSV, the leading zeros of 0042 and the formula-like =1+2 for a workbook, and a slash inside
// the folder name a/b. A folder comes before the elements that name it as their parent.
std::vector<TessarynEvent> roundTripVault() {
    return {
        FolderCreationEvent{"3_1", "Work", "0_0"},
        FolderCreationEvent{"3_2", "a/b", "3_1"},
        InternetAccountCreationEvent{"3_3", "Bank, main", {"https://a.example", "https://b.example/x?y=1"}, "ann",
                                     "p\"w", QStringLiteral("two\nlines"), kRoundTripKey, "3_2", kEngineTestDate},
        InternetAccountCreationEvent{"3_4", "Mail", {"https://mail.example"}, "bob", " spaced ", std::nullopt,
                                     std::nullopt, "0_0", kEngineTestDate},
        // A name and a password only: it comes back as a code.
        InternetAccountCreationEvent{"3_5", "Wifi", {}, "", "wifi-pw", std::nullopt, std::nullopt, "3_1",
                                     kEngineTestDate},
        SecureCodeCreationEvent{"3_6", "Safe", "0042", "3_1", QStringLiteral("in the cellar")},
        SecureCodeCreationEvent{"3_7", "Door", "=1+2", "0_0", std::nullopt},
    };
}

// Takes a copy, so the caller's rows keep their order. The result is settled only while folder,
// name and username together differ from row to row, because std::sort may leave equal keys in
// either order.
std::vector<ExportStructure> sorted(std::vector<ExportStructure> rows) {
    std::sort(rows.begin(), rows.end(), [](const ExportStructure& a, const ExportStructure& b) {
        return std::tie(a.folder, a.name, a.username) < std::tie(b.folder, b.name, b.username);
    });
    return rows;
}

struct RoundTripFormat {
    const char* label;
    ImportType type;
    bool trimsCells;
};

class ImportExportRoundTrip : public EngineTest, public ::testing::WithParamInterface<RoundTripFormat> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The registry outlives the test, so TearDown removes the routine again, before the base
        // fixture is taken down.
        ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
    }
    void TearDown() override {
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
        EngineTest::TearDown();
    }

    QByteArray encode(const std::vector<ExportStructure>& rows) const {
        switch (GetParam().type) {
            case ImportType::csv: return encodeCSV(ExportStructure::toCsvRows(rows)).toUtf8();
            case ImportType::xlsx: return generateXlsx(rows);
            case ImportType::json: return ExportStructure::toJsonText(rows);
            // The suite is not instantiated with keepass, so the empty array below stands for no
            // tested format.
            case ImportType::keepass: break;
        }
        return QByteArray();
    }
};

TEST_P(ImportExportRoundTrip, GivesBackTheSameRowsButTheDocumentedLosses) {
    auto source = unlocked(contentOf(roundTripVault()));
    const std::vector<ExportStructure> exported = source->generateExport();
    ASSERT_EQ(exported.size(), 5u);

    auto target = unlocked(contentOf({}));
    std::vector<ImportProgress> progress;
    const int64_t count = testsupport::runTask(target->importDataFromFile(
        encode(exported), GetParam().type, [&progress](const ImportProgress& p) { progress.push_back(p); }));
    // The count covers the elements and not the folders created to hold them.
    EXPECT_EQ(count, 5);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().phase, ImportPhase::reading);

    std::vector<ExportStructure> expected = exported;
    for (ExportStructure& row : expected) {
        // A CSV file's cells are trimmed when read.
        if (GetParam().trimsCells) row.password = row.password.trimmed();
    }
    // The account with only a name and a password is now a code.
    std::vector<ExportStructure> imported = target->generateExport();
    EXPECT_EQ(sorted(imported), sorted(expected));
    // Safe and Door, plus Wifi, which left the first vault as an account; Bank and Mail stay
    // accounts.
    EXPECT_EQ(target->unlockedState()->secureCodes.size(), 3u);
    EXPECT_EQ(target->unlockedState()->internetAccounts.size(), 2u);

    // The same file again: only the codes without a note come again (Wifi and Door).
    const int64_t again = testsupport::runTask(target->importDataFromFile(encode(exported), GetParam().type));
    // Bank, Mail and Safe are recognised as already there, which leaves 5 - 3 = 2.
    EXPECT_EQ(again, 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportExportRoundTrip,
                         ::testing::Values(RoundTripFormat{"Csv", ImportType::csv, true},
                                           RoundTripFormat{"Xlsx", ImportType::xlsx, false},
                                           RoundTripFormat{"Json", ImportType::json, false}),
                         [](const ::testing::TestParamInfo<RoundTripFormat>& info) {
                             // The label becomes the end of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return std::string(info.param.label);
                         });

}  // namespace roundtriptest
