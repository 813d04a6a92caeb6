/*
 * Four failures of a one-time transfer, each declared through the same macro with UserException as
 * its base argument.
 */
#pragma once

// One-time transfers between devices.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(PhysicalTransferBadId, UserException);
TESSARYN_PLAIN_EXCEPTION(PhysicalTransferBadCode, UserException);
TESSARYN_PLAIN_EXCEPTION(PhysicalTransferExpired, UserException);
TESSARYN_PLAIN_EXCEPTION(PhysicalTransferAlreadyConsumed, UserException);
