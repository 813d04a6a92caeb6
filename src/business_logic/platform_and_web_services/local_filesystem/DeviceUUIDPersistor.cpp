/*
 * Returns the stored device identifier or, when none is usable, makes and saves one, holding one
 * shared lock throughout so that concurrent callers cannot each make a different one.
 */
#include "business_logic/platform_and_web_services/local_filesystem/DeviceUUIDPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QUuid>

namespace {

// The length check leaves out the 38-character form in braces, which QUuid would also parse; the
// nil UUID is refused too.
bool isUuidText(const QByteArray& text) {
    return text.size() == 36 && !QUuid::fromString(QLatin1String(text)).isNull();
}

}  // namespace

AsyncLock& DeviceUUIDPersistor::lock() {
    static AsyncLock instance;
    return instance;
}

QCoro::Task<QString> DeviceUUIDPersistor::get() {
    SyncScope scope = co_await lock().acquire();
    const QString path = TessarynFiles::getFile(QString::fromLatin1(kFileName));
    const std::optional<QByteArray> stored = TessarynFiles::readFile(path);
    if (stored && isUuidText(*stored)) co_return QString::fromLatin1(*stored);

    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toLower();
    // Saved before it is returned: a failed write throws, so no caller gets an identifier that was
    // not stored.
    AtomicFileWriter::write(path, uuid);
    if (stored) {
        addLog(QStringLiteral("DeviceUUIDPersistor: the device identifier file held no identifier (") +
               QString::number(stored->size()) + QStringLiteral(" bytes), a new identifier was made"));
    }
    co_return QString::fromLatin1(uuid);
}
