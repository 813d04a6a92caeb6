#include "business_logic/business_state/cascade/CascadeStateNotifier.h"

#include "business_logic/business_state/UiThread.h"

#include <algorithm>
#include <utility>

CascadeStateNotifier& CascadeStateNotifier::shared() {
    static CascadeStateNotifier instance;
    return instance;
}

int CascadeStateNotifier::addCascadeNotifier(Node& notifier, std::vector<int> dependencies) {
    assertUiThread();
    int level = 0;
    for (int dependency : dependencies) {
        const int known = levelOf(dependency);
        if (known >= 0) level = std::max(level, known);
    }
    level = dependencies.empty() ? 0 : level + 1;

    m_maxLevel = std::max(m_maxLevel, level);
    const int idx = static_cast<int>(m_references.size());
    m_references.push_back(Reference{level, std::move(dependencies), &notifier});
    if (m_levels.size() <= static_cast<std::size_t>(level)) m_levels.resize(static_cast<std::size_t>(level) + 1);
    m_levels[static_cast<std::size_t>(level)].push_back(idx);

    if (level == 0) {
        notifier.addWalkListener([this, idx] { recomputeAllInOrder(idx); });
        return idx;
    }
    try {
        notifier.recompute();
    } catch (...) {
        // The value is not created: it leaves the graph (its index stays
        // unused). Values registered meanwhile by the compute keep their place.
        m_references[static_cast<std::size_t>(idx)].node = nullptr;
        throw;
    }
    return idx;
}

void CascadeStateNotifier::removeCascadeNotifier(int index) {
    // The index stays in its level (a walk may be going over it) and is skipped.
    if (index >= 0 && static_cast<std::size_t>(index) < m_references.size()) {
        m_references[static_cast<std::size_t>(index)].node = nullptr;
    }
}

int CascadeStateNotifier::levelOf(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_references.size()) return -1;
    const Reference& reference = m_references[static_cast<std::size_t>(index)];
    return reference.node ? reference.level : -1;
}

void CascadeStateNotifier::recomputeAllInOrder(int index) {
    assertUiThread();
    // changed, as a mark per index (the test "is one of my dependencies in
    // changed" does not depend on the order of changed).
    std::vector<char> changed(m_references.size(), 0);
    if (index >= 0 && static_cast<std::size_t>(index) < changed.size()) changed[static_cast<std::size_t>(index)] = 1;
    const auto isChanged = [&changed](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < changed.size() && changed[static_cast<std::size_t>(i)];
    };

    // Indexes, not iterators: a compute may register values (new levels, new
    // entries in a level) while the walk runs.
    for (std::size_t level = 0; level < m_levels.size() && static_cast<int>(level) <= m_maxLevel; ++level) {
        for (std::size_t position = 0; position < m_levels[level].size(); ++position) {
            const int idx = m_levels[level][position];
            const Reference& reference = m_references[static_cast<std::size_t>(idx)];
            if (!reference.node) continue;
            if (!std::any_of(reference.dependencies.begin(), reference.dependencies.end(), isChanged)) continue;
            reference.node->recompute();
            if (static_cast<std::size_t>(idx) >= changed.size()) changed.resize(static_cast<std::size_t>(idx) + 1, 0);
            changed[static_cast<std::size_t>(idx)] = 1;
        }
    }
}
