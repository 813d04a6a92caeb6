// The import side of keepass_import_compare.sh, one run per process:
//   import_keepass_program create <data dir>        an empty personal vault 1
//   import_keepass_program import <data dir> <xml>  unlock it with its master
//       password (one Argon2 derivation at this client's settings), import the
//       KeePass export through the registered import routine, rebuild, write
//       the vault file. No server.

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/import/ImportDataHelper.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

const QString kProgramPassword = QStringLiteral("Correct-Horse-Battery-9");
const QString kProgramBackupKey = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");

int createVault() {
    const DateTimeValue date = DateTimeValue::now();
    EventList log;
    log.emplace_hint(log.end(), 0, PasswordBackupKeyGenerationEvent{kProgramBackupKey});
    log.emplace_hint(log.end(), 1, DeviceAdditionEvent{1, QStringLiteral("Laptop"), QStringLiteral("7.3.1"), date});
    const PersoVaultMetadata metadata{1, QString("vault-1"), "c3luY2F1dGhjb2RlMTIzNA",
                                      "a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=", 10};
    auto writer = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    writer->rawContent = RawPersoVaultContent(std::move(log), {}, metadata);
    writer->setMasterPassword(kProgramPassword);
    writer->setEncryptedMasterPasswordBackup(TessarynCryptographyV2::encryptWithSecretKey(
        kProgramPassword, QByteArray::fromBase64(kProgramBackupKey.toLatin1())));
    testsupport::waitForTask(writer->_persist());
    return 0;
}

int importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
    QElapsedTimer clock;
    clock.start();
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Bench")});
    testsupport::waitForTask(engine->authWithPassword(kProgramPassword));
    const int64_t unlocked = clock.restart();
    // As a user does: the file is chosen and read once the vault is open.
    const QByteArray bytes = file.read(file.size());
    const int64_t count = testsupport::waitForTask(engine->importDataFromFile(bytes, ImportType::keepass));
    const int64_t imported = clock.restart();
    testsupport::waitForTask(engine->_persist());
    const int64_t written = clock.elapsed();
    std::printf("imported %lld elements; unlock %lld ms, import and rebuild %lld ms, write %lld ms\n",
                static_cast<long long>(count), static_cast<long long>(unlocked), static_cast<long long>(imported),
                static_cast<long long>(written));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s create|import <data dir> [file]\n", argv[0]);
        return 2;
    }
    qputenv("XDG_DATA_HOME", argv[2]);
    TessarynCryptographyV2::initSync();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == QLatin1String("create")) return createVault();
    if (mode == QLatin1String("import") && argc >= 4) return importFile(QString::fromLocal8Bit(argv[3]));
    return 2;
}
