#pragma once

// Repair of item lists in which two items share an identifier (contents written
// by faulty or concurrent clients). The list is walked in order: the first item
// of an identifier stays; a later item with an identifier already met is dropped
// when it holds the same data as that first item, and otherwise stays, unchanged
// but for a fresh identifier from newId. The fresh identifiers are not checked
// against the list: newId must hand out identifiers that no item uses.
// Linear in the length of the list; never fails. The list is taken by value
// (move it in): a list with no shared identifier comes back without a copy.

#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"

#include <functional>
#include <vector>

using NewIdFunction = std::function<QString()>;

// Same data: name, code and note.
std::vector<SecureCodeDTO> fixSameIdInSecureCodeList(std::vector<SecureCodeDTO> codes, const NewIdFunction& newId);

// Same data: name, login, password, note, and the same addresses in any order
// (as many times each). The parent and the one-time-password key are not compared.
std::vector<InternetAccountDTO> fixSameIdInInternetAccountList(std::vector<InternetAccountDTO> accounts,
                                                                const NewIdFunction& newId);
