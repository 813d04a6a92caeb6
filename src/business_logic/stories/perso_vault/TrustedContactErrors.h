#pragma once

// Refusals of the trusted-contact operations of a personal vault, raised
// before anything is queued or sent.

#include "business_logic/business_state/exceptions/TessarynException.h"

// A relationship id that names no trusted contact of the vault.
TESSARYN_PLAIN_EXCEPTION(UnknownTrustedContactException, ProgrammingError);
// An invitation code that is not "<invitation id>-<part 1>-<part 2>".
TESSARYN_PLAIN_EXCEPTION(InvalidContactInvitationCodeException, UserException);
// An invitation or contact whose relationship id is empty or whose key does
// not decode to 32 bytes.
TESSARYN_PLAIN_EXCEPTION(InvalidTrustedContactDataException, ProgrammingError);
// A contact whose vault id this vault never learnt (no "confirmTrustedContact").
TESSARYN_PLAIN_EXCEPTION(UnconfirmedTrustedContactException, ProgrammingError);
