#pragma once

// What the screen that adds recipients to a Pro shared vault offers while the
// user types an address: loading, an error, or the matching e-mail addresses.
// Each result carries the screen's reload callback.

#include <QStringList>

#include <functional>
#include <variant>

struct RecipientCandidateListLoading {
    bool operator==(const RecipientCandidateListLoading&) const = default;
};

struct RecipientCandidateListError {
    bool operator==(const RecipientCandidateListError&) const = default;
};

struct RecipientCandidateList {
    QStringList candidates;
    bool operator==(const RecipientCandidateList&) const = default;
};

struct RecipientCandidateListResult {
    std::variant<RecipientCandidateListLoading, RecipientCandidateListError, RecipientCandidateList> kind;
    std::function<void()> reload;

    template <class Kind>
    bool is() const {
        return std::holds_alternative<Kind>(kind);
    }
};
