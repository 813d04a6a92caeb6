#pragma once

// The trusted-contact routes of the fake personal server that the owner of a
// vault calls to hand its backups over, kept beside the fake (which must
// outlive it):
//
// - "entrust-contact-with-data-backups" keeps the last "encryptedDeviceBackups"
//   per relationship;
// - "send-message-to-trusted-contact" appends "encryptedMessage" to the
//   relationship's messages.
//
// Both check the vault's code and device as the fake's own routes do; every
// fault of the fake works on them by route name.
//
//     FakePersonalServer fake;
//     FakePersoContactBackups contacts(fake);
//     EXPECT_EQ(contacts.dataBackups.at("rel-1"), ...);

#include "support/FakePersonalServer.h"

#include <QString>

#include <map>
#include <vector>

namespace testsupport {

class FakePersoContactBackups {
public:
    explicit FakePersoContactBackups(FakePersonalServer& fake);

    // The last data backups entrusted, by relationship id.
    std::map<QString, QString> dataBackups;
    // The messages sent, by relationship id, in order.
    std::map<QString, std::vector<QString>> messages;

private:
    FakePersonalServer& m_fake;
};

}  // namespace testsupport
