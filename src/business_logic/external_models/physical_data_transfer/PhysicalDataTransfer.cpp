/*
 * Maps transfer types and statuses to their texts, reads the server's answer to a stored transfer
 * and assembles the code the user carries. Two sets of texts exist side by side: the server
 * spellings are part of the exchange with the server, while the dotted forms name the enumerators
 * in text output.
 */
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

// devicePairing goes out as NEW_DEVICE, so the text cannot be derived from the enumerator's name.
QString physicalDataTransferTypeServerText(PhysicalDataTransferType type) {
    switch (type) {
        case PhysicalDataTransferType::dataRecovery: return QStringLiteral("DATA_RECOVERY");
        case PhysicalDataTransferType::passwordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
        case PhysicalDataTransferType::devicePairing: return QStringLiteral("NEW_DEVICE");
    }
    // Reached only by a value outside the enumerators, which yields a null QString. With no
    // default case, a compiler can warn when a new enumerator is not handled.
    return {};
}

// The match is exact and case-sensitive: "pending" gives nullopt just as an unknown status does,
// and the caller has to handle that.
std::optional<PhysicalDataTransferStatus> physicalDataTransferStatusFromServerText(const QString& text) {
    if (text == QStringLiteral("PENDING")) return PhysicalDataTransferStatus::pending;
    if (text == QStringLiteral("COMPLETE")) return PhysicalDataTransferStatus::complete;
    if (text == QStringLiteral("EXPIRED")) return PhysicalDataTransferStatus::expired;
    return std::nullopt;
}

QString physicalDataTransferTypeTextForm(PhysicalDataTransferType type) {
    switch (type) {
        case PhysicalDataTransferType::dataRecovery: return QStringLiteral("PhysicalDataTransferType.dataRecovery");
        case PhysicalDataTransferType::passwordRecovery:
            return QStringLiteral("PhysicalDataTransferType.passwordRecovery");
        case PhysicalDataTransferType::devicePairing: return QStringLiteral("PhysicalDataTransferType.devicePairing");
    }
    return {};
}

QString physicalDataTransferStatusTextForm(PhysicalDataTransferStatus status) {
    switch (status) {
        case PhysicalDataTransferStatus::pending: return QStringLiteral("PhysicalDataTransferStatus.pending");
        case PhysicalDataTransferStatus::complete: return QStringLiteral("PhysicalDataTransferStatus.complete");
        case PhysicalDataTransferStatus::expired: return QStringLiteral("PhysicalDataTransferStatus.expired");
    }
    return {};
}

PhysicalDataTransferServerMetadata PhysicalDataTransferServerMetadata::fromMap(const Json& map) {
    const Json& o = jsonread::object(map);
    PhysicalDataTransferServerMetadata m;
    m.syncId = jsonread::requiredString(o, "syncId");
    m.expirationDate = jsonread::requiredDate(o, "expirationDate");
    return m;
}

PhysicalDataTransferServerMetadata PhysicalDataTransferServerMetadata::fromJson(std::string_view text) {
    return fromMap(parseJson(text));
}

// Joins the three parts with dashes in this order, so "abc", "12" and "34" become "abc-12-34"; the
// parts are not kept separately.
PhysicalDataTransferDTO::PhysicalDataTransferDTO(const QString& transferId, const QString& firstPart,
                                                 const QString& secondPart, DateTimeValue expiration)
    : physicalTransferCodes(transferId + QLatin1Char('-') + firstPart + QLatin1Char('-') + secondPart),
      expirationDate(expiration) {}

QString PhysicalDataTransferDTO::toString() const {
    return TextForm(QStringLiteral("PhysicalDataTransferDTO"))
        .secret("physicalTransferCodes")
        .field("expirationDate", expirationDate)
        .str();
}
