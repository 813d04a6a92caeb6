#pragma once

// Whether an internet account about to be created already exists, so that
// imports and creations do not make duplicates.

#include "business_logic/business_to_ui_model/CandidateInternetAccountState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"

#include <span>

// The first account with the candidate's name, login, password, note (an absent
// note differs from an empty one) and one-time-password key (all its fields, or
// both absent), holding every address of the candidate (same text; the account
// may hold more). Null when there is none.
InternetAccountStatePtr findExactSameAccount(std::span<const InternetAccountStatePtr> accounts,
                                             const CandidateInternetAccountState& candidate);
