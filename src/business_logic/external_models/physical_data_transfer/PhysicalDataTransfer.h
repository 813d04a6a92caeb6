#pragma once

// One-time encrypted transfers between devices (a contact's data backup handed
// back, a master-password recovery, a vault handed to a new device).

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>
#include <string_view>

enum class PhysicalDataTransferType { dataRecovery, passwordRecovery, devicePairing };
enum class PhysicalDataTransferStatus { pending, complete, expired };

// "DATA_RECOVERY", "PASSWORD_RECOVERY", "NEW_DEVICE": what the server is sent.
QString physicalDataTransferTypeServerText(PhysicalDataTransferType type);
// "PENDING", "COMPLETE", "EXPIRED"; none for any other text.
std::optional<PhysicalDataTransferStatus> physicalDataTransferStatusFromServerText(const QString& text);
// "PhysicalDataTransferType.devicePairing", "PhysicalDataTransferStatus.pending".
QString physicalDataTransferTypeTextForm(PhysicalDataTransferType type);
QString physicalDataTransferStatusTextForm(PhysicalDataTransferStatus status);

// The server's answer when a transfer is stored.
struct PhysicalDataTransferServerMetadata {
    QString syncId;  // the transfer's identifier
    DateTimeValue expirationDate;

    // "syncId" required text, "expirationDate" date.
    static PhysicalDataTransferServerMetadata fromMap(const Json& map);
    // Decodes the text, which must hold a JSON object, then fromMap.
    static PhysicalDataTransferServerMetadata fromJson(std::string_view text);
};

// The code a user carries to the other device: identifier-part1-part2.
struct PhysicalDataTransferDTO {
    QString physicalTransferCodes;
    DateTimeValue expirationDate;

    PhysicalDataTransferDTO(const QString& transferId, const QString& firstPart, const QString& secondPart,
                            DateTimeValue expirationDate);

    // The code shows as "***".
    QString toString() const;
};
