/*
 * Holds the selected credentials as a shared list that is replaced, not edited, at each change.
 * User actions build a new list from the current one and publish it. Separately, the three content
 * lists are followed, so that after a republication the selection points at the new models and
 * loses the elements that are gone. Matching is by identifier, which outlives the model objects.
 */
#include "business_logic/business_state/search/SelectedCredentials.h"

#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

// By identifier: every synchronisation rebuilds the models of the same elements.
bool selectionElementsEqual(const CredentialElementStatePtr& a, const CredentialElementStatePtr& b) {
    // Two null pointers are equal; a null and an element are not, and the id is read only when
    // both exist.
    return a == b || (a && b && a->id() == b->id());
}

}  // namespace

// The callbacks capture this, so the object must stay at its address while the subscriptions last.
// Each one passes its own kind to followList().
SelectedCredentials::SelectedCredentials() : valueNotifier(nullptr, QStringLiteral("SelectedCredentials")) {
    m_subscriptions.push_back(internetAccountListState().subscribe(
        [this](const SharedList<InternetAccountStatePtr>& list) { followList<InternetAccountState>(list); }));
    m_subscriptions.push_back(secureCodeListState().subscribe(
        [this](const SharedList<SecureCodeStatePtr>& list) { followList<SecureCodeState>(list); }));
    m_subscriptions.push_back(connectorAccountListState().subscribe(
        [this](const SharedList<ConnectorAccountStatePtr>& list) { followList<ConnectorAccountState>(list); }));
}

// Brings the selection in line with a new list of one kind. Take accounts x and y and code z as
// selected: an account list with a rebuilt x and no y gives the new x, then z, in the same order.
template <class Kind>
void SelectedCredentials::followList(const std::shared_ptr<const std::vector<std::shared_ptr<const Kind>>>& list) {
    const CredentialSelection& current = valueNotifier.value();
    if (!current || current->empty()) return;
    QHash<QString, CredentialElementStatePtr> byId;
    // A null list leaves byId empty, so every selected element of this kind is dropped.
    if (list)
        for (const auto& element : *list)
            if (element) byId.insert(element->id(), element);
    bool changed = false;
    auto next = std::make_shared<std::vector<CredentialElementStatePtr>>();
    next->reserve(current->size());
    for (const CredentialElementStatePtr& selected : *current) {
        // An element of another kind is kept as it is: this list cannot tell whether it still
        // exists.
        if (!dynamic_cast<const Kind*>(selected.get())) {
            next->push_back(selected);
            continue;
        }
        const auto found = byId.constFind(selected->id());
        if (found == byId.cend()) {
            changed = true;  // gone with the synchronisation
            continue;
        }
        // Compared by pointer, unlike unselect(): a rebuilt model has the same id but must still
        // replace the old one.
        if (*found != selected) changed = true;
        next->push_back(*found);
    }
    // Nothing is published when each selected element was found unchanged, which spares listeners
    // a needless update.
    if (changed) valueNotifier.setValue(std::move(next));
}

// Leaves null, where unselectAll() leaves an empty list. nbSelected() gives 0 for both, but a
// reader of valueNotifier can tell them apart.
void SelectedCredentials::reset() { valueNotifier.setValue(nullptr); }

void SelectedCredentials::selectAll(std::vector<CredentialElementStatePtr> elements) {
    valueNotifier.setValue(std::make_shared<const std::vector<CredentialElementStatePtr>>(std::move(elements)));
}

CredentialSelection SelectedCredentials::unselectAll() {
    CredentialSelection empty = std::make_shared<const std::vector<CredentialElementStatePtr>>();
    valueNotifier.setValue(empty);
    return empty;
}

void SelectedCredentials::select(const CredentialElementStatePtr& element) {
    const CredentialSelection& current = valueNotifier.value();
    auto next = current ? std::make_shared<std::vector<CredentialElementStatePtr>>(*current)
                        : std::make_shared<std::vector<CredentialElementStatePtr>>();
    // Appended without looking for the same id; unselect() removes every entry that matches.
    next->push_back(element);
    valueNotifier.setValue(std::move(next));
}

void SelectedCredentials::unselect(const CredentialElementStatePtr& element) {
    const CredentialSelection& current = valueNotifier.value();
    // A null selection stays null rather than becoming an empty list.
    if (!current) return;
    auto next = std::make_shared<std::vector<CredentialElementStatePtr>>();
    for (const CredentialElementStatePtr& selected : *current)
        if (!selectionElementsEqual(selected, element)) next->push_back(selected);
    valueNotifier.setValue(std::move(next));
}

SelectedCredentials& selectedCredentials() {
    static SelectedCredentials instance;
    return instance;
}

int64_t nbSelected(const CredentialSelection& selection) {
    return selection ? static_cast<int64_t>(selection->size()) : 0;
}

// True also for a model older or newer than the selected one, as long as the identifiers agree.
bool isCredentialSelected(const CredentialElementStatePtr& element, const CredentialSelection& selection) {
    if (!selection) return false;
    return std::any_of(selection->begin(), selection->end(),
                       [&element](const CredentialElementStatePtr& selected) {
                           return selectionElementsEqual(selected, element);
                       });
}
