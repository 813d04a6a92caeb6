#include "business_logic/business_to_ui_model/PairingCodeState.h"
#include "business_logic/business_to_ui_model/PersoDeviceState.h"
#include "business_logic/business_to_ui_model/TrustedContactState.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DeviceAndContactStateTest, DeviceStateTakesTheDeviceFieldByField) {
    const DeviceDTO dto{3, QStringLiteral("Laptop"), QStringLiteral("6.1.0"),
                        *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000)};
    const PersoDeviceState state = PersoDeviceState::fromDTO(dto);
    EXPECT_EQ(state.index, 3);
    EXPECT_EQ(state.creationDate, dto.creationDate);
    EXPECT_EQ(state.toString(),
              QStringLiteral("DeviceState(index: 3, name: Laptop, appVersion: 6.1.0, creationDate: 2024-03-05 14:07:09.123)"));
}

TEST(DeviceAndContactStateTest, ContactStateDropsTheServerVaultIdentifier) {
    TrustedContactDTO dto;
    dto.id = QStringLiteral("rel-1");
    dto.name = QStringLiteral("Bob");
    dto.serverVaultID = QStringLiteral("server-vault-distinctive");
    dto.invitationPending = false;
    dto.iHaveHisDataBackup = true;
    dto.hasMyMasterPasswordBackup = true;
    const TrustedContactState state = TrustedContactState::fromState(dto);
    EXPECT_EQ(state, (TrustedContactState{QStringLiteral("rel-1"), QStringLiteral("Bob"), false, false, true, true, false}));
    EXPECT_EQ(state.toString(),
              QStringLiteral("TrustedContactState(id: rel-1, name: Bob, invitationPending: false, hasMyDataBackup: false, "
                             "iHaveHisDataBackup: true, hasMyMasterPasswordBackup: true, "
                             "iHaveHisMasterPasswordBackup: false)"));
    EXPECT_FALSE(state.toString().contains(QStringLiteral("server-vault")));
}

TEST(DeviceAndContactStateTest, PairingCodeTextFormsNeverShowTheCode) {
    EXPECT_EQ(pairingCodeStateText(PairingCodeReady{}), QStringLiteral("PairingCodeReady"));
    EXPECT_EQ(pairingCodeStateText(PairingCodeLoading{}), QStringLiteral("PairingCodeLoading"));
    EXPECT_EQ(pairingCodeStateText(PairingCodeSuccess{QStringLiteral("transfer42-QX7ZP9-MK3V8W")}),
              QStringLiteral("PairingCodeSuccess(code: ***)"));
    EXPECT_EQ(pairingCodeStateText(PairingCodeError{std::make_exception_ptr(std::runtime_error("offline"))}),
              QStringLiteral("PairingCodeError(exception: offline)"));
}

}  // namespace
