#pragma once

// A read-only view of one vault's ordered log as the state replays it: the
// events the server stored, in ascending server index, then the events of the
// local queue in queue order. It refers to the caller's containers, which must
// outlive it (temporaries are refused).

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/helpers/EventListSerializer.h"

#include <cstddef>
#include <span>
#include <vector>

class EventLogView {
public:
    EventLogView() = default;
    // A plain list of events, in order.
    EventLogView(const std::vector<TessarynEvent>& events) : m_queue(events) {}  // NOLINT: implicit by design
    EventLogView(const EventList& stored, const std::vector<TessarynEvent>& queue)
        : m_stored(&stored), m_queue(queue) {}
    EventLogView(std::vector<TessarynEvent>&&) = delete;
    EventLogView(EventList&&, const std::vector<TessarynEvent>&) = delete;
    EventLogView(const EventList&, std::vector<TessarynEvent>&&) = delete;

    std::size_t size() const { return (m_stored ? m_stored->size() : 0) + m_queue.size(); }
    bool empty() const { return size() == 0; }

    // Calls visit(event, position) for each event in order; position counts
    // from 0 over the whole view.
    template <class Visit>
    void forEach(Visit&& visit) const {
        std::size_t position = 0;
        if (m_stored)
            m_stored->forEachBlock([&](std::span<const EventList::value_type> block) {
                for (const auto& entry : block) visit(entry.second, position++);
            });
        for (const TessarynEvent& event : m_queue) visit(event, position++);
    }

private:
    const EventList* m_stored = nullptr;
    std::span<const TessarynEvent> m_queue;
};
