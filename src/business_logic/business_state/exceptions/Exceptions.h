#pragma once

// The whole exception family.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/BiometryExceptions.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/FolderCycleException.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
