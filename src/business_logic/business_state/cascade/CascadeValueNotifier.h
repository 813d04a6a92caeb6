#pragma once

// An observable value that knows its place in the graph of the state the
// screens show. A root (no compute, no dependencies) is set by stories and
// orchestrators; a derived value is a function of the current values of a
// fixed list of other values, recomputed whenever one of them changes:
//
//     CascadeValueNotifier<QString>& searchState() {
//         static CascadeValueNotifier<QString> value(QString(), {}, {}, QStringLiteral("searchState"));
//         return value;
//     }
//     CascadeValueNotifier<CredentialList>& filteredCredentials() {
//         static CascadeValueNotifier<CredentialList> value(
//             CredentialList(), [] { return filter(internetAccountListState().value(), searchState().value()); },
//             {internetAccountListState().cascadeIdx(), searchState().cascadeIdx()},
//             QStringLiteral("filteredCredentials"));
//         return value;
//     }
//
// The dependency list is built from the accessors of the values read, so those
// exist before the derived value (a braced list is evaluated left to right).
// A compute never calls its own accessor.
//
// Notification follows the observable value: nothing happens when the new
// value equals the current one (operator==; a std::shared_ptr<const X> compares
// by identity, so every rebuilt collection notifies), otherwise the listeners
// run in the order they were added. A root's first listener is the walk of
// CascadeStateNotifier, so the whole walk ends before the root's other
// listeners run; a derived value's listeners run during the walk when its own
// value changes. A compute that throws during a walk ends the walk; the
// failure is reported (under "<root name>.notify") and the root's other
// listeners still run. A compute that throws at creation makes the creation fail.
//
// Writing a derived value from outside notifies its listeners and starts no walk.
// UI thread only (asserted).

#include "business_logic/business_state/UiThread.h"
#include "business_logic/business_state/cascade/CascadeStateNotifier.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

template <class T>
class CascadeValueNotifier : public ObservableValue<T>, private CascadeStateNotifier::Node {
public:
    using Compute = std::function<T()>;

    // compute empty and dependencies empty for a root. name appears in reports.
    CascadeValueNotifier(T initialValue, Compute compute, std::vector<int> dependencies, QString name,
                         CascadeStateNotifier& registry = CascadeStateNotifier::shared())
        : ObservableValue<T>(std::move(initialValue), std::move(name)), m_compute(std::move(compute)),
          m_registry(registry) {
        m_cascadeIdx = registry.addCascadeNotifier(*this, std::move(dependencies));
    }
    ~CascadeValueNotifier() override { m_registry.removeCascadeNotifier(m_cascadeIdx); }

    int cascadeIdx() const { return m_cascadeIdx; }

    void setValue(T value) {
        assertUiThread();
        ObservableValue<T>::setValue(std::move(value));
    }

private:
    void addWalkListener(std::function<void()> walk) override {
        m_walk = this->subscribe([walk = std::move(walk)](const T&) { walk(); });
    }
    void recompute() override {
        if (m_compute) setValue(m_compute());
    }

    Compute m_compute;
    CascadeStateNotifier& m_registry;
    int m_cascadeIdx = -1;
    Subscription m_walk;
};
