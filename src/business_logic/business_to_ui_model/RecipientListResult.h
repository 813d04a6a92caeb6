#pragma once

// What the shared-vault information screen shows of a Pro shared vault's
// recipients: loading, an error, or the list. Each result carries the
// screen's reload callback (fetch again; any number of times).

#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"

#include <functional>
#include <variant>
#include <vector>

struct RecipientListLoading {
    bool operator==(const RecipientListLoading&) const = default;
};

struct RecipientListError {
    bool operator==(const RecipientListError&) const = default;
};

struct RecipientList {
    std::vector<ProSharedVaultRecipientWithEmail> recipients;
    bool operator==(const RecipientList&) const = default;
};

struct RecipientListResult {
    std::variant<RecipientListLoading, RecipientListError, RecipientList> kind;
    std::function<void()> reload;

    template <class Kind>
    bool is() const {
        return std::holds_alternative<Kind>(kind);
    }
};
