#pragma once

// One-time transfers on the personal server, as the receiving side and the
// inviting side use them: a payload a device or a trusted contact left there,
// encrypted under part 1 + part 2 of a three-part code
// "<transfer id>-<part 1>-<part 2>". The server releases the payload against
// the transfer id and part 1 (its "syncCode"); part 2 never leaves the devices.
//
// The fetched payload stays in a process-wide cache, keyed by the transfer id
// and the transfer's kind, until it decrypts: a mistyped part 2 can be typed
// again without a second fetch (the server hands a payload out once), and a
// payload fetched for one kind of transfer is never opened as another.
//
// A code that is not exactly three non-empty parts, the last two of
// kCodePartLength characters, is refused with PhysicalTransferBadCode before
// any request. Codes and their parts never reach a log line or a report.
// UI thread only; one transfer screen at a time.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

// A decrypted transfer payload that is not what its kind of transfer carries
// (not JSON, keys missing or of another type).
TESSARYN_PLAIN_EXCEPTION(InvalidPhysicalTransferPayloadException, ProgrammingError);

// The three parts of a transfer code.
struct PhysicalTransferCode {
    QString syncId;  // the transfer's identifier on the personal server
    QString part1;   // sent to the server as "syncCode"
    QString part2;   // never sent

    // PhysicalTransferBadCode unless the text is exactly three non-empty parts
    // joined by "-", the second and third of kCodePartLength characters.
    static PhysicalTransferCode parse(const QString& code);
};

class PhysicalTransferStories {
public:
    static constexpr qsizetype kCodePartLength = 8;

    // Logs "checkPhysicalDataTransferCode". The payload of that transfer,
    // fetched unless the cache holds it for the same id and kind, then
    // decrypted with the cached part 1 + part 2. DecryptionException when
    // part 2 does not open it (the cache kept); the server's refusals
    // (PhysicalTransferBadId, PhysicalTransferExpired,
    // PhysicalTransferAlreadyConsumed, PhysicalTransferBadCode) pass on. A
    // payload that opens empties the cache.
    static QCoro::Task<QString> checkPhysicalDataTransferCode(QString code, PhysicalDataTransferType type);

    // Log "getPhysicalDataTransferStatus" / "cancelPhysicalDataTransfer": the
    // server's state of a device-pairing transfer, and its cancellation.
    static QCoro::Task<PhysicalDataTransferStatus> getPhysicalDataTransferStatus(QString code);
    static QCoro::Task<> cancelPhysicalDataTransfer(QString code);

    // The app's own links that carry a transfer code: scheme "tessaryn", the
    // given host and a "code" query parameter.
    static bool isOwnLinkWithCode(const QUrl& uri, const QString& host);
    // The same for a scanned text; false when it does not read as a link.
    static bool isScannedOwnLinkWithCode(const QString& text, const QString& host);
    // The "code" query parameter of a scanned text, decoded; "" when the text
    // does not read as a link or has no such parameter.
    static QString codeOfScannedLink(const QString& text);

    // For tests: empties the cache.
    static void resetCacheForTests();
};
