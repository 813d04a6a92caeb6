#include "business_logic/business_state/search/SelectedCredentials.h"

#include <algorithm>
#include <utility>

namespace {

bool selectionElementsEqual(const CredentialElementStatePtr& a, const CredentialElementStatePtr& b) {
    return a == b || (a && b && a->equals(*b));
}

}  // namespace

SelectedCredentials::SelectedCredentials() : valueNotifier(nullptr, QStringLiteral("SelectedCredentials")) {}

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
    next->push_back(element);
    valueNotifier.setValue(std::move(next));
}

void SelectedCredentials::unselect(const CredentialElementStatePtr& element) {
    const CredentialSelection& current = valueNotifier.value();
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

bool isCredentialSelected(const CredentialElementStatePtr& element, const CredentialSelection& selection) {
    if (!selection) return false;
    return std::any_of(selection->begin(), selection->end(),
                       [&element](const CredentialElementStatePtr& selected) {
                           return selectionElementsEqual(selected, element);
                       });
}
