#pragma once

// The graph of the cascade values (see CascadeValueNotifier): every value
// registered with its level and its dependencies, and the walk that follows a
// change of a root.
//
// Registration gives each value the next index. A value without dependencies
// is a root (level 0) and gets the walk as its first listener; any other value
// has level 1 + the highest level among its registered dependencies (an index
// the registry does not hold is ignored) and is computed at once, before
// anyone can listen to it.
//
// The walk after a change of root r: changed = [r]; level after level, in
// order of registration within a level, every value one of whose
// dependencies is in changed is recomputed and joins changed, whether or not
// its value differs. So each value that depends on r, directly or through
// other values, is recomputed exactly once, after all of its dependencies.
//
// One registry lives for the whole run (shared()); tests make their own.
// Indexes are never reused. A value that is destroyed leaves the graph (only
// values of tests are ever destroyed before the end of the run). UI thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

class CascadeStateNotifier {
public:
    // What the registry needs of a value.
    class Node {
    public:
        // Adds walk as a listener of the value (the first one: called at construction).
        virtual void addWalkListener(std::function<void()> walk) = 0;
        // Writes the value's compute result through its setter.
        virtual void recompute() = 0;

    protected:
        ~Node() = default;
    };

    CascadeStateNotifier() = default;
    CascadeStateNotifier(const CascadeStateNotifier&) = delete;
    CascadeStateNotifier& operator=(const CascadeStateNotifier&) = delete;

    // The registry of the whole run, created at first use.
    static CascadeStateNotifier& shared();

    // Registers notifier and returns its index. A derived value is computed
    // here; when that throws, the value is left out of the graph and the
    // exception passed on (its creation fails).
    int addCascadeNotifier(Node& notifier, std::vector<int> dependencies);

    // Leaves the value of that index out of every later walk.
    void removeCascadeNotifier(int index);

    // The walk that follows a change of the root with that index. A compute
    // that throws ends the walk (values not reached keep their previous value)
    // and the exception is passed on.
    void recomputeAllInOrder(int index);

    // For tests: the level of a registered value (-1 when none), the highest
    // level so far and the number of indexes given.
    int levelOf(int index) const;
    int maxLevel() const { return m_maxLevel; }
    int size() const { return static_cast<int>(m_references.size()); }

private:
    struct Reference {
        int level = 0;
        std::vector<int> dependencies;
        Node* node = nullptr;  // none once the value is gone
    };

    // Stable addresses: a compute may register new values while a walk runs.
    std::deque<Reference> m_references;
    std::vector<std::vector<int>> m_levels;
    int m_maxLevel = 0;
};
