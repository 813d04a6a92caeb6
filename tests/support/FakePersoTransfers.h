#pragma once

// The one-time transfer routes of the fake personal server, installed on a
// FakePersonalServer for the lifetime of this object's owner:
//
// - "sendEncryptedDataForOneTimeSync" (vault credentials "vaultSyncId" /
//   "vaultAuthCode" and "deviceIndex", then "encryptedData", "syncCode",
//   "syncType") stores a transfer "xfer<n>" (n on 4 digits: 8 letters and
//   digits, like the real identifiers) expiring ten minutes after
//   the fake's clock and answers 201 {"syncId", "expirationDate"};
// - "getEncryptedDataForOneTimeSync" {syncId, syncCode, syncType} answers
//   {"data"} once and marks the transfer complete; afterwards
//   "already_consumed", an unknown id "bad_sync_id", another code or type
//   "bad_sync_code", past its expiry "expired" (400 {"error": ...});
// - "getOneTimeSyncStatus" {"syncStatus": "PENDING" | "COMPLETE" | "EXPIRED"};
// - "cancelOneTimeSync" forgets the transfer (200, empty body).
//
// The fake's faults work on these routes by name.
//
//     FakePersonalServer fake;
//     FakePersoTransfers transfers(fake);
//     ... device A makes a code; device B fetches it ...
//     EXPECT_EQ(transfers.transfers().begin()->second.syncCode, part1);

#include "support/FakePersonalServer.h"

#include <QDateTime>
#include <QString>

#include <map>

namespace testsupport {

struct FakePersoTransfer {
    QString vaultId;
    int64_t deviceIndex = -1;
    QString encryptedData;
    QString syncCode;
    QString syncType;
    QDateTime expiresAt;
    bool consumed = false;
};

class FakePersoTransfers {
public:
    explicit FakePersoTransfers(FakePersonalServer& fake);

    // The stored transfers by id (cancelled ones are gone).
    std::map<QString, FakePersoTransfer>& transfers() { return m_transfers; }

private:
    FakePersonalServer& m_fake;
    std::map<QString, FakePersoTransfer> m_transfers;
    int m_created = 0;
};

}  // namespace testsupport
