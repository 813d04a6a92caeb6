#pragma once

// The multiple selection of the vault screen. None (a null list) means the
// screen is not in selection mode; a list, even empty, means it is. A plain
// observable value; every change publishes a new list (compared by identity).
// Elements are compared by identifier: each republication of the current
// vault's content lists replaces the selected elements by the new models of
// the same identifiers and drops those that are gone (one publication per
// list, only when something changed; selection mode stays on).

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <cstdint>
#include <memory>
#include <vector>

using CredentialSelection = std::shared_ptr<const std::vector<CredentialElementStatePtr>>;

class SelectedCredentials {
public:
    SelectedCredentials();
    SelectedCredentials(const SelectedCredentials&) = delete;
    SelectedCredentials& operator=(const SelectedCredentials&) = delete;

    // None at start.
    ObservableValue<CredentialSelection> valueNotifier;

    // Leaves selection mode.
    void reset();
    // The given elements, as they are.
    void selectAll(std::vector<CredentialElementStatePtr> elements);
    // A new empty selection (selection mode stays on); returns it.
    CredentialSelection unselectAll();
    // Appends element (twice if it is there already); enters selection mode.
    void select(const CredentialElementStatePtr& element);
    // Drops every element with element's identifier; outside selection mode nothing changes.
    void unselect(const CredentialElementStatePtr& element);

private:
    template <class Kind>
    void followList(const std::shared_ptr<const std::vector<std::shared_ptr<const Kind>>>& list);

    std::vector<Subscription> m_subscriptions;
};

// The one instance of the run, created at first use.
SelectedCredentials& selectedCredentials();

// 0 outside selection mode, else the number of elements.
int64_t nbSelected(const CredentialSelection& selection);
// False outside selection mode, else whether an element with element's identifier is selected.
bool isCredentialSelected(const CredentialElementStatePtr& element, const CredentialSelection& selection);
