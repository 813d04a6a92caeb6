// PersoVaultStateUnlocked::initWithEvents: the replay of a personal vault's log
// and of its shared vaults' logs.
//
// The state is built in place on a private replay object and published once.
// Each id is numbered once per replay; each list keeps its elements in order,
// with removed elements left as gaps until the end, and a flat table from each
// id number to the newest live element that carries it, chained to the older
// ones (several elements may share an id: a second creation of an IBAN, say,
// appends a second IBAN, and later edits and deletions reach both). The
// result is the one of applying each event to a fresh copy of the state, in
// linear time, however many elements share an id.
//
// Each log is replayed in two passes: the first numbers the ids of every event
// and marks the edits that a later edit of the same kind and id overwrites (they
// are not applied), the second applies the others. Both look a few events
// ahead and prefetch what those will read, so that on a log too large for the
// cache the memory accesses of neighbouring events overlap.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/PersoVaultStateCreations.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/external_models/element_id/ElementId.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

// The refusal texts. A shared vault holds only codes, internet accounts,
// connector accounts and folders, with its name and recipients.
const QString kPersoReplayRegularVaultRefusal = QStringLiteral("Cannot add a shared vault event to a regular vault");
const QString kPersoReplayDropRefusal = QStringLiteral("Cannot drop a shared vault in a shared vault");
const QString kPersoReplayCreateRefusal = QStringLiteral("Cannot create a shared vault in a shared vault");
const QString kPersoReplayContactRefusal = QStringLiteral("No trusted contacts on a shared vault");
const QString kPersoReplayAddDeviceRefusal = QStringLiteral("Cannot add device on a shared vault");
const QString kPersoReplayRemoveDeviceRefusal = QStringLiteral("Cannot remove device on a shared vault");
const QString kPersoReplayCreditCardRefusal = QStringLiteral("Credit card cannot be shared");
const QString kPersoReplayIbanRefusal = QStringLiteral("Iban cannot be shared");
// Backups, master password, backup key and moves of shared vaults: refused without a text.
const QString kPersoReplayUnsupported;

// The ids of one replay, each numbered once: the lists index their elements
// by these numbers in flat tables, and the texts are shared by every element
// and parent link that carries them. An id is the id as the state holds it:
// the log's id in the vault's own log, "<shared vault id>/<id>" in a shared
// vault's (built in a scratch buffer, so a lookup allocates nothing). The
// hash table is small (a part of the hash and the number), and each number's
// hash, length and first characters sit in one dense table, so that finding a
// short id reads no text.
class PersoReplayIds {
public:
    explicit PersoReplayIds(std::size_t expectedIds) {
        std::size_t capacity = 64;
        while (capacity < expectedIds * 2) capacity *= 2;
        m_table.resize(capacity);
        m_ids.reserve(expectedIds);
        m_texts.reserve(expectedIds);
    }

    // The hash number() looks the id up with; prefix: the shared vault's id,
    // or null in the vault's own log.
    std::size_t hash(const QString* prefix, const QString& id) { return qHash(view(prefix, id), m_seed); }
    // Asks for the table slot of a hash to be brought into the cache.
    void prefetchSlot(std::size_t hash) const { __builtin_prefetch(&m_table[hash & (m_table.size() - 1)]); }

    // The number of the id; prefix: the shared vault's id, or null in the vault's own log.
    int32_t number(const QString* prefix, const QString& id) { return number(prefix, id, hash(prefix, id)); }
    // The same, with the id's hash already computed.
    int32_t number(const QString* prefix, const QString& id, std::size_t hash) {
        const QStringView text = view(prefix, id);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_table[i];
            if (slot.number < 0) {
                const auto created = static_cast<int32_t>(m_ids.size());
                Id& info = m_ids.emplace_back(Id{hash, static_cast<int32_t>(text.size()), {}});
                std::copy_n(text.utf16(), std::min<qsizetype>(text.size(), kHead), info.head.begin());
                m_texts.push_back(prefix ? text.toString() : id);
                slot = Slot{tag, created};
                if (m_ids.size() * 2 > m_table.size()) grow();
                return created;
            }
            if (slot.tag == tag && matches(slot.number, hash, text)) return slot.number;
        }
    }
    // How many ids were numbered.
    std::size_t size() const { return m_ids.size(); }
    // The id as the state holds it.
    const QString& text(int32_t number) const { return m_texts[static_cast<std::size_t>(number)]; }

private:
    static constexpr qsizetype kHead = 10;
    struct Slot {
        uint32_t tag = 0;  // the high half of the hash
        int32_t number = -1;
    };
    struct Id {
        std::size_t hash;
        int32_t size;
        std::array<char16_t, kHead> head;
    };

    // The id as the state holds it, in the scratch buffer when prefixed.
    QStringView view(const QString* prefix, const QString& id) {
        if (!prefix) return QStringView(id);
        m_scratch.clear();
        m_scratch.append(prefix->constData(), prefix->size());
        m_scratch.append(QLatin1Char('/'));
        m_scratch.append(id.constData(), id.size());
        return QStringView(m_scratch.constData(), m_scratch.size());
    }

    bool matches(int32_t number, std::size_t hash, QStringView text) const {
        const Id& info = m_ids[static_cast<std::size_t>(number)];
        if (info.hash != hash || info.size != text.size()) return false;
        if (!std::equal(info.head.begin(), info.head.begin() + std::min(text.size(), kHead), text.utf16()))
            return false;
        return text.size() <= kHead || text == QStringView(m_texts[static_cast<std::size_t>(number)]);
    }

    void grow() {
        m_table.assign(m_table.size() * 2, Slot{});
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t n = 0; n < m_ids.size(); ++n) {
            std::size_t i = m_ids[n].hash & mask;
            while (m_table[i].number >= 0) i = (i + 1) & mask;
            m_table[i] = Slot{static_cast<uint32_t>(m_ids[n].hash >> 32), static_cast<int32_t>(n)};
        }
    }

    // Seeded per process, so that ids written to collide cannot slow the replay down.
    const std::size_t m_seed = QHashSeed::globalSeed();
    std::vector<Slot> m_table;
    std::vector<Id> m_ids;
    std::vector<QString> m_texts;
    QVarLengthArray<QChar, 64> m_scratch;
};

// A field of an element, as a value (for edits chosen at run time among a few fields).
template <auto Field>
struct PersoReplayField {
    static constexpr auto field = Field;
};

// Copies one field of an element: how an edit reaches the older elements of its id.
template <class Element, auto Field>
void persoReplayCopyField(Element& to, const Element& from) {
    to.*Field = from.*Field;
}

// A list under replay, changed in place, its elements found by id number.
//
// Several live elements may share an id. An edit is made on the newest of
// them only and marks the field as edited; the older ones receive, when the
// list is taken, each field their newer neighbour had edited (every edit of a
// field after an element's creation reached it, the last one wins). So an
// edit costs the same however many elements share its id.
template <class Element>
class PersoReplayList {
public:
    // Create: appended after every other element, whatever its id.
    void append(int32_t key, Element element) {
        int32_t& newest = newestSlot(key);
        m_elements.push_back(std::move(element));
        m_links.push_back({newest, 0, true});
        newest = static_cast<int32_t>(m_elements.size() - 1);
        ++m_live;
    }

    // Room for `more` creations beyond the elements held, so that the list
    // does not move its elements while it grows.
    void reserveMore(std::size_t more) {
        const std::size_t wanted = m_elements.size() + more;
        if (wanted <= m_elements.capacity()) return;
        m_elements.reserve(wanted);
        m_links.reserve(wanted);
    }

    // Delete: every element with the id.
    void removeAll(int32_t key) {
        if (static_cast<std::size_t>(key) >= m_newest.size()) return;
        for (int32_t p = m_newest[key]; p >= 0;) {
            const auto slot = static_cast<std::size_t>(p);
            p = m_links[slot].previous;
            m_links[slot] = Link{};
            m_elements[slot] = Element{};
            --m_live;
        }
        m_newest[key] = -1;
    }

    // Edit: one field of every element with the id.
    template <auto Field, class Value>
    void set(int32_t key, Value&& value) {
        if (static_cast<std::size_t>(key) >= m_newest.size() || m_newest[key] < 0) return;
        const auto slot = static_cast<std::size_t>(m_newest[key]);
        m_elements[slot].*Field = std::forward<Value>(value);
        m_links[slot].edited |= fieldBit(&persoReplayCopyField<Element, Field>);
    }

    // Look-ahead of the replay: asks for the table entry of an id number, then
    // for the newest element with that id, to be brought into the cache
    // before the event that reaches them is applied.
    void prefetchNewest(int32_t key) const {
        if (static_cast<std::size_t>(key) < m_newest.size()) __builtin_prefetch(&m_newest[key]);
    }
    void prefetchElement(int32_t key) const {
        if (static_cast<std::size_t>(key) >= m_newest.size() || m_newest[key] < 0) return;
        const auto slot = static_cast<std::size_t>(m_newest[key]);
        const char* element = reinterpret_cast<const char*>(&m_elements[slot]);
        for (std::size_t offset = 0; offset < sizeof(Element); offset += 64) __builtin_prefetch(element + offset, 1);
        __builtin_prefetch(&m_links[slot], 1);
    }

    // How many slots (live or removed elements) the list holds.
    std::size_t slotCount() const { return m_elements.size(); }
    // How many live elements lie in each range of slots [ends[i - 1], ends[i]) (from 0).
    std::vector<std::size_t> liveCounts(const std::vector<std::size_t>& ends) const {
        std::vector<std::size_t> counts(ends.size(), 0);
        std::size_t range = 0;
        for (std::size_t s = 0; s < m_links.size() && range < ends.size(); ++s) {
            while (range < ends.size() && s >= ends[range]) ++range;
            if (range < ends.size() && m_links[s].alive) ++counts[range];
        }
        return counts;
    }

    // The live elements in order, each turned into its published form.
    template <class Out, class Make>
    std::vector<Out> take(Make&& make) {
        for (std::size_t s = m_links.size(); s-- > 0;) {
            const Link& link = m_links[s];
            if (!link.alive || link.previous < 0 || link.edited == 0) continue;
            const auto older = static_cast<std::size_t>(link.previous);
            for (std::size_t f = 0; f < m_fieldCount; ++f)
                if (link.edited & (1u << f)) m_copiers[f](m_elements[older], m_elements[s]);
            m_links[older].edited |= link.edited;
        }
        std::vector<Out> out;
        out.reserve(m_live);
        for (std::size_t s = 0; s < m_elements.size(); ++s)
            if (m_links[s].alive) out.push_back(make(std::move(m_elements[s])));
        return out;
    }

private:
    using Copier = void (*)(Element&, const Element&);
    struct Link {
        // The next older live element with the same id, or -1.
        int32_t previous = -1;
        // The fields edited since the element was created (bits of m_copiers).
        uint32_t edited = 0;
        bool alive = false;
    };

    int32_t& newestSlot(int32_t key) {
        const auto index = static_cast<std::size_t>(key);
        if (index >= m_newest.size()) m_newest.resize(std::max(index + 1, m_newest.size() * 2), -1);
        return m_newest[index];
    }

    uint32_t fieldBit(Copier copier) {
        for (std::size_t f = 0; f < m_fieldCount; ++f)
            if (m_copiers[f] == copier) return 1u << f;
        m_copiers[m_fieldCount] = copier;
        return 1u << m_fieldCount++;
    }

    // Elements in creation order (removed ones left empty), and beside them
    // their links, so that walking the links reads no element.
    std::vector<Element> m_elements;
    std::vector<Link> m_links;
    // By id number: the newest live element with that id, or -1.
    std::vector<int32_t> m_newest;
    std::size_t m_live = 0;
    // The fields edits were made on, in first-edit order (at most 32 per kind).
    std::array<Copier, 32> m_copiers{};
    std::size_t m_fieldCount = 0;
};

// The list an event reaches through its element's id.
enum class PersoReplayTarget : uint8_t { none, codes, accounts, connectors, folders, ibans, cards, contacts };

template <class Kind>
constexpr std::size_t kPersoReplayKind =
    tessaryn_event_detail::kindIndex<Kind>(static_cast<const TessarynEventVariant*>(nullptr));

// The kinds are grouped by list in the event variant.
PersoReplayTarget persoReplayTargetOf(std::size_t kind) {
    if (kind < kPersoReplayKind<InternetAccountCreationEvent>) return PersoReplayTarget::codes;
    if (kind < kPersoReplayKind<ConnectorAccountCreationEvent>) return PersoReplayTarget::accounts;
    if (kind < kPersoReplayKind<FolderCreationEvent>) return PersoReplayTarget::connectors;
    if (kind < kPersoReplayKind<IbanCreationEvent>) return PersoReplayTarget::folders;
    if (kind < kPersoReplayKind<CreditCardCreationEvent>) return PersoReplayTarget::ibans;
    if (kind < kPersoReplayKind<PasswordBackupKeyGenerationEvent>) return PersoReplayTarget::cards;
    if (kind >= kPersoReplayKind<TrustedContactAdditionEvent> && kind < kPersoReplayKind<SharedVaultCreationEvent>)
        return PersoReplayTarget::contacts;
    return PersoReplayTarget::none;
}
static_assert(kPersoReplayKind<SecureCodeCreationEvent> == 0 &&
              kPersoReplayKind<SecureCodeMoveEvent> < kPersoReplayKind<InternetAccountCreationEvent> &&
              kPersoReplayKind<InternetAccountMoveEvent> < kPersoReplayKind<ConnectorAccountCreationEvent> &&
              kPersoReplayKind<ConnectorAccountMoveEvent> < kPersoReplayKind<FolderCreationEvent> &&
              kPersoReplayKind<FolderMoveEvent> < kPersoReplayKind<IbanCreationEvent> &&
              kPersoReplayKind<IbanHolderNameEditionEvent> < kPersoReplayKind<CreditCardCreationEvent> &&
              kPersoReplayKind<CreditCardPostalCodeEditionEvent> < kPersoReplayKind<PasswordBackupKeyGenerationEvent> &&
              kPersoReplayKind<ContactPasswordBackupCancellation> < kPersoReplayKind<SharedVaultCreationEvent>);

// The kinds that set fields of every element with their id, the same fields
// whatever their content: of two such events of one kind and id, the later
// one overwrites all the earlier one wrote (an element the earlier one
// reached is either deleted in between or reached by the later one too). The
// connector account's note edition is not one of them: without a note it
// changes nothing.
template <class... Kinds>
constexpr uint64_t persoReplayKindMask() {
    return ((uint64_t{1} << kPersoReplayKind<Kinds>) | ...);
}
constexpr uint64_t kPersoReplayOverwritingEdits = persoReplayKindMask<
    SecureCodeNameEditionEvent, SecureCodeCodeEditionEvent, SecureCodeNoteEditionEvent, SecureCodeMoveEvent,
    InternetAccountNameEditionEvent, InternetAccountLoginEditionEvent, InternetAccountPasswordEditionEvent,
    InternetAccountUrlsEditionEvent, InternetAccountNoteEditionEvent, InternetAccountTotpEditionEvent,
    InternetAccountMoveEvent, ConnectorAccountNameEditionEvent, ConnectorAccountDataEditionEvent,
    ConnectorAccountMoveEvent, FolderEditionEvent, FolderMoveEvent, IbanTitleEditionEvent, IbanNumberEditionEvent,
    IbanBicEditionEvent, IbanHolderNameEditionEvent, CreditCardTitleEditionEvent, CreditCardNumberEditionEvent,
    CreditCardNameOnCardEditionEvent, CreditCardExpiryDateEditionEvent, CreditCardCvvEditionEvent,
    CreditCardPostalCodeEditionEvent, TrustedContactNameEditionEvent, TrustedContactConfirmationEvent, MyDataBackup,
    MyDataBackupCancellation, ContactDataBackup, ContactDataBackupCancellation, MyPasswordBackup,
    MyPasswordBackupCancellation, ContactPasswordBackup, ContactPasswordBackupCancellation>();
static_assert(kPersoReplayKind<ContactPasswordBackupCancellation> < 64);

// The kinds that append an element to their list.
constexpr uint64_t kPersoReplayCreations =
    persoReplayKindMask<SecureCodeCreationEvent, InternetAccountCreationEvent, ConnectorAccountCreationEvent,
                        FolderCreationEvent, IbanCreationEvent, CreditCardCreationEvent, TrustedContactAdditionEvent>();
constexpr bool persoReplayIsCreation(uint8_t kind) {
    return kind < 64 && (kPersoReplayCreations & (uint64_t{1} << kind)) != 0;
}

// The ids of one event, numbered ahead of its replay.
struct PersoReplayResolved {
    // The element's id and, for creations and moves, its parent's, as the log gives them.
    const QString* id = nullptr;
    const QString* parent = nullptr;
    int32_t idKey = -1;
    int32_t parentKey = -1;
    uint8_t kind = 0;
    PersoReplayTarget target = PersoReplayTarget::none;
    // A later event overwrites all this one would write.
    bool overwritten = false;
};

PersoReplayResolved persoReplayIdsOf(const TessarynEvent& event) {
    PersoReplayResolved ids;
    ids.kind = static_cast<uint8_t>(event.variant().index());
    ids.target = persoReplayTargetOf(event.variant().index());
    if (ids.target == PersoReplayTarget::none) return ids;
    std::visit(
        [&ids](const auto& e) {
            if constexpr (requires { e.contactRelationshipID; }) ids.id = &e.contactRelationshipID;
            else if constexpr (requires { e.elId; }) ids.id = &e.elId;
            if constexpr (requires { e.parentID; }) ids.parent = &e.parentID;
        },
        event.variant());
    return ids;
}

class PersoVaultReplay {
public:
    // expectedIds: about how many distinct ids the logs hold (the events counted will do).
    // eventCount: the events of every log to replay.
    PersoVaultReplay(RefusedEventReports& reports, std::size_t eventCount)
        : m_reports(reports), m_ids(eventCount / 4), m_eventsToReplay(eventCount) {}

    // The vault's own log.
    void applyOwnEvents(const EventLogView& events) {
        applyLog(events);
        endSegment(QString(), false);
    }

    // One shared vault's whole log.
    void applyShareVaultEvents(const QString& sharedVaultId, const EventLogView& events) {
        SharedScope scope{sharedVaultId};
        m_shared = &scope;
        applyLog(events);
        m_shared = nullptr;

        // A regular shared vault shows as its root folder, under the folder it
        // was moved into.
        if (!scope.oneElement) {
            const int32_t rootKey = m_ids.number(&sharedVaultId, elementid::kRoot);
            const QString rootId = m_ids.text(rootKey);
            m_folders.append(rootKey, FolderState::Fields{.id = rootId,
                                                         .name = scope.current.name,
                                                         .parentID = placeOfSharedVault(sharedVaultId),
                                                         .isSharedVault = true});
        }
        // Only a shared vault the vault's own log holds has an entry.
        if (SharedVaultDTO* entry = m_sharedVaults.find(sharedVaultId)) *entry = std::move(scope.current);
        endSegment(sharedVaultId, scope.oneElement);
    }

    std::shared_ptr<const PersoVaultStateUnlocked> publish() {
        std::vector<PersoVaultStateUnlocked::LogSegment> segments = m_segments;
        const auto count = [&](const auto& list, std::size_t PersoVaultStateUnlocked::LogSegment::*field,
                               std::size_t SlotEnds::*ends) {
            std::vector<std::size_t> slotEnds;
            slotEnds.reserve(m_segmentEnds.size());
            for (const SlotEnds& end : m_segmentEnds) slotEnds.push_back(end.*ends);
            const std::vector<std::size_t> counts = list.liveCounts(slotEnds);
            for (std::size_t i = 0; i < segments.size(); ++i) segments[i].*field = counts[i];
        };
        count(m_folders, &PersoVaultStateUnlocked::LogSegment::folders, &SlotEnds::folders);
        count(m_secureCodes, &PersoVaultStateUnlocked::LogSegment::secureCodes, &SlotEnds::secureCodes);
        count(m_internetAccounts, &PersoVaultStateUnlocked::LogSegment::internetAccounts, &SlotEnds::internetAccounts);
        count(m_connectorAccounts, &PersoVaultStateUnlocked::LogSegment::connectorAccounts,
              &SlotEnds::connectorAccounts);
        auto state = std::make_shared<PersoVaultStateUnlocked>(
            m_creditCards.take<CreditCardDTO>([](CreditCardDTO&& c) { return std::move(c); }),
            m_ibans.take<IbanDTO>([](IbanDTO&& i) { return std::move(i); }),
            m_devices.take<DeviceDTO>([](DeviceDTO&& d) { return std::move(d); }),
            m_folders.take<FolderStatePtr>(
                [](FolderState::Fields&& f) { return std::make_shared<const FolderState>(std::move(f)); }),
            m_secureCodes.take<SecureCodeStatePtr>(
                [](SecureCodeState::Fields&& f) { return std::make_shared<const SecureCodeState>(std::move(f)); }),
            m_internetAccounts.take<InternetAccountStatePtr>([](InternetAccountState::Fields&& f) {
                return std::make_shared<const InternetAccountState>(std::move(f));
            }),
            m_connectorAccounts.take<ConnectorAccountStatePtr>([](ConnectorAccountState::Fields&& f) {
                return std::make_shared<const ConnectorAccountState>(std::move(f));
            }),
            m_trustedContacts.take<TrustedContactDTO>([](TrustedContactDTO&& t) { return std::move(t); }),
            std::move(m_sharedVaults));
        state->sharedVaultParentMap = std::move(m_sharedVaultParentMap);
        state->logSegments = std::move(segments);
        return state;
    }

private:
    // Where a log's slots end in the lists of the elements logs make.
    struct SlotEnds {
        std::size_t folders = 0;
        std::size_t secureCodes = 0;
        std::size_t internetAccounts = 0;
        std::size_t connectorAccounts = 0;
    };

    // Notes where the log just replayed ends in the lists.
    void endSegment(const QString& sharedVaultId, bool oneElement) {
        m_segments.push_back({.sharedVaultId = sharedVaultId, .oneElement = oneElement});
        m_segmentEnds.push_back({m_folders.slotCount(), m_secureCodes.slotCount(), m_internetAccounts.slotCount(),
                                 m_connectorAccounts.slotCount()});
    }

    // The shared vault being replayed.
    struct SharedScope {
        QString id;
        // Set by "sharedVaultSetUniqueElement", for the rest of the log.
        bool oneElement = false;
        // The name and recipients the log gives.
        SharedVaultDTO current{QStringLiteral("..."), {}};
    };

    // The folder a shared vault sits in.
    QString placeOfSharedVault(const QString& sharedVaultId) const {
        return m_sharedVaultParentMap.value(sharedVaultId, elementid::kRoot);
    }

    // The number of an id of the log, and the id as the state holds it.
    // The numbers resolved ahead serve the event being applied.
    int32_t key(const QString& id) {
        if (m_current && m_current->id == &id) return m_current->idKey;
        return m_ids.number(m_shared ? &m_shared->id : nullptr, id);
    }
    QString stateId(const QString& id) {
        if (m_current && m_current->parent == &id) return m_ids.text(m_current->parentKey);
        return m_ids.text(key(id));
    }

    // Makes room in the lists for the creations of the log, and of the logs
    // still to come as far as this one tells (the same share of creations).
    void reserveForCreations() {
        const std::size_t count = m_resolved.size();
        std::array<std::size_t, 8> creations{};
        for (const PersoReplayResolved& ids : m_resolved)
            if (persoReplayIsCreation(ids.kind)) ++creations[static_cast<std::size_t>(ids.target)];
        const double scale = count == 0 ? 1.0 : std::max(1.0, static_cast<double>(m_eventsToReplay) / static_cast<double>(count));
        m_eventsToReplay -= std::min(m_eventsToReplay, count);
        for (std::size_t t = 0; t < creations.size(); ++t) {
            if (creations[t] == 0) continue;
            const auto wanted = static_cast<std::size_t>(static_cast<double>(creations[t]) * scale);
            withTarget(static_cast<PersoReplayTarget>(t), [&](auto& list) { list.reserveMore(wanted); });
        }
    }

    // Marks the edits a later edit of the same kind and id overwrites: they
    // need not be applied. Refused events are never marked (each is reported).
    void markOverwrittenEdits() {
        // By id number: the kinds of overwriting edits met after the current event.
        m_laterEdits.assign(m_ids.size(), 0);
        for (std::size_t i = m_resolved.size(); i-- > 0;) {
            PersoReplayResolved& ids = m_resolved[i];
            const uint64_t bit = ids.kind < 64 ? uint64_t{1} << ids.kind : 0;
            if (!(kPersoReplayOverwritingEdits & bit) || ids.idKey < 0) continue;
            // Payments and contacts are refused in a shared vault's log.
            if (m_shared && ids.target != PersoReplayTarget::codes && ids.target != PersoReplayTarget::accounts &&
                ids.target != PersoReplayTarget::connectors && ids.target != PersoReplayTarget::folders)
                continue;
            uint64_t& later = m_laterEdits[static_cast<std::size_t>(ids.idKey)];
            if (later & bit) ids.overwritten = true;
            else later |= bit;
        }
    }

    // Calls f with the list of a target.
    template <class F>
    void withTarget(PersoReplayTarget target, F&& f) {
        switch (target) {
            case PersoReplayTarget::codes: f(m_secureCodes); break;
            case PersoReplayTarget::accounts: f(m_internetAccounts); break;
            case PersoReplayTarget::connectors: f(m_connectorAccounts); break;
            case PersoReplayTarget::folders: f(m_folders); break;
            case PersoReplayTarget::ibans: f(m_ibans); break;
            case PersoReplayTarget::cards: f(m_creditCards); break;
            case PersoReplayTarget::contacts: f(m_trustedContacts); break;
            case PersoReplayTarget::none: break;
        }
    }

    // One log, in order. The ids of every event are numbered first, then the
    // events applied; both passes look a few events ahead and ask for what
    // those will read (the event, its ids' texts, their hash table slots, the
    // element it edits) to be brought into the cache, so that the memory
    // accesses of neighbouring events overlap instead of following each other.
    void applyLog(const EventLogView& events) {
        constexpr std::size_t kAhead = 16;
        m_events.clear();
        m_events.reserve(events.size());
        events.forEach([this](const TessarynEvent& event, std::size_t) { m_events.push_back(&event); });
        const std::size_t count = m_events.size();
        m_resolved.assign(count, PersoReplayResolved{});
        const QString* prefix = m_shared ? &m_shared->id : nullptr;

        std::array<std::pair<std::size_t, std::size_t>, kAhead> hashes{};
        const auto readIds = [&](std::size_t j) {
            PersoReplayResolved& ids = m_resolved[j] = persoReplayIdsOf(*m_events[j]);
            if (ids.id) __builtin_prefetch(ids.id->constData());
            if (ids.parent) __builtin_prefetch(ids.parent->constData());
        };
        const auto hashIds = [&](std::size_t j) {
            const PersoReplayResolved& ids = m_resolved[j];
            auto& [idHash, parentHash] = hashes[j % kAhead];
            if (ids.id) m_ids.prefetchSlot(idHash = m_ids.hash(prefix, *ids.id));
            if (ids.parent) m_ids.prefetchSlot(parentHash = m_ids.hash(prefix, *ids.parent));
        };
        for (std::size_t j = 0; j < std::min(count, kAhead); ++j) readIds(j);
        for (std::size_t j = 0; j < std::min(count, kAhead / 2); ++j) hashIds(j);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 2 * kAhead < count) {
                const char* event = reinterpret_cast<const char*>(m_events[i + 2 * kAhead]);
                __builtin_prefetch(event);
                __builtin_prefetch(event + sizeof(TessarynEvent) - 1);
            }
            if (i + kAhead < count) readIds(i + kAhead);
            if (i + kAhead / 2 < count) hashIds(i + kAhead / 2);
            PersoReplayResolved& ids = m_resolved[i];
            const auto& [idHash, parentHash] = hashes[i % kAhead];
            if (ids.id) ids.idKey = m_ids.number(prefix, *ids.id, idHash);
            if (ids.parent) ids.parentKey = m_ids.number(prefix, *ids.parent, parentHash);
        }

        reserveForCreations();
        markOverwrittenEdits();

        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) {
                const PersoReplayResolved& ahead = m_resolved[i + kAhead];
                if (!ahead.overwritten) {
                    withTarget(ahead.target, [&](const auto& list) { list.prefetchNewest(ahead.idKey); });
                    // On a large log the first pass has left the event's memory by now.
                    const char* event = reinterpret_cast<const char*>(m_events[i + kAhead]);
                    for (std::size_t offset = 0; offset < sizeof(TessarynEvent); offset += 64) __builtin_prefetch(event + offset);
                }
            }
            if (i + kAhead / 2 < count) {
                const PersoReplayResolved& ahead = m_resolved[i + kAhead / 2];
                if (!ahead.overwritten)
                    withTarget(ahead.target, [&](const auto& list) { list.prefetchElement(ahead.idKey); });
            }
            if (m_resolved[i].overwritten) continue;
            m_current = &m_resolved[i];
            apply(*m_events[i], i);
        }
        m_current = nullptr;
    }
    int32_t deviceKey(int64_t deviceIndex) {
        const auto found = m_deviceKeys.constFind(deviceIndex);
        if (found != m_deviceKeys.constEnd()) return found.value();
        const auto created = static_cast<int32_t>(m_deviceKeys.size());
        m_deviceKeys.insert(deviceIndex, created);
        return created;
    }

    // The place of an item created now (its id in the state): in a
    // one-element shared vault, its parent is the folder the shared vault sits in.
    persostatecreation::ItemPlace createdItemPlace(QString id, const QString& parentID) {
        if (m_shared && m_shared->oneElement) return {std::move(id), placeOfSharedVault(m_shared->id), true};
        return {std::move(id), stateId(parentID), false};
    }

    void refuse(const QString& message, const TessarynEvent& event, std::size_t position) {
        m_reports.report(message, m_shared ? std::optional<QString>(m_shared->id) : std::nullopt, position,
                         event.tag());
    }

    void apply(const TessarynEvent& event, std::size_t position);

    RefusedEventReports& m_reports;
    SharedScope* m_shared = nullptr;
    PersoReplayIds m_ids;
    // The events of the logs not replayed yet.
    std::size_t m_eventsToReplay;
    // The log being replayed, its events' ids numbered, and the event being applied.
    std::vector<const TessarynEvent*> m_events;
    std::vector<PersoReplayResolved> m_resolved;
    const PersoReplayResolved* m_current = nullptr;
    std::vector<uint64_t> m_laterEdits;
    // Devices are known by their index.
    QHash<int64_t, int32_t> m_deviceKeys;

    PersoReplayList<CreditCardDTO> m_creditCards;
    PersoReplayList<IbanDTO> m_ibans;
    PersoReplayList<DeviceDTO> m_devices;
    PersoReplayList<FolderState::Fields> m_folders;
    PersoReplayList<SecureCodeState::Fields> m_secureCodes;
    PersoReplayList<InternetAccountState::Fields> m_internetAccounts;
    PersoReplayList<ConnectorAccountState::Fields> m_connectorAccounts;
    PersoReplayList<TrustedContactDTO> m_trustedContacts;
    InsertionOrderedMap<SharedVaultDTO> m_sharedVaults;
    InsertionOrderedMap<QString> m_sharedVaultParentMap;
    // The logs replayed so far, and where each ends in the lists.
    std::vector<PersoVaultStateUnlocked::LogSegment> m_segments;
    std::vector<SlotEnds> m_segmentEnds;
};

void PersoVaultReplay::apply(const TessarynEvent& event, std::size_t position) {
    const bool shared = m_shared != nullptr;
    const auto refuse = [&](const QString& message) { this->refuse(message, event, position); };
    // Kinds that stand only in the vault's own log.
    const auto ownLogOnly = [&](const QString& refusal, auto&& change) {
        if (shared) refuse(refusal);
        else change();
    };
    // Kinds that stand only in a shared vault's log.
    const auto sharedLogOnly = [&](auto&& change) {
        if (shared) change(*m_shared);
        else refuse(kPersoReplayRegularVaultRefusal);
    };
    // The backup events: refused without a text in a shared vault's log.
    const auto setBackupFlag = [&](const QString& id, auto flag, bool value) {
        ownLogOnly(kPersoReplayUnsupported,
                   [&] { m_trustedContacts.set<decltype(flag)::field>(key(id), value); });
    };
    using Code = SecureCodeState::Fields;
    using Account = InternetAccountState::Fields;
    using Connector = ConnectorAccountState::Fields;
    using Folder = FolderState::Fields;

    event.when(
        // ---- secure codes (a creation replaces the codes with its id) ----
        [&](const SecureCodeCreationEvent& e) {
            const int32_t codeKey = key(e.elId);
            const QString id = m_ids.text(codeKey);
            m_secureCodes.removeAll(codeKey);
            m_secureCodes.append(codeKey, persostatecreation::created(e, createdItemPlace(id, e.parentID)));
        },
        [&](const SecureCodeDeletionEvent& e) { m_secureCodes.removeAll(key(e.elId)); },
        [&](const SecureCodeNameEditionEvent& e) { m_secureCodes.set<&Code::name>(key(e.elId), e.name); },
        [&](const SecureCodeCodeEditionEvent& e) { m_secureCodes.set<&Code::code>(key(e.elId), e.code); },
        [&](const SecureCodeNoteEditionEvent& e) { m_secureCodes.set<&Code::note>(key(e.elId), e.note); },
        [&](const SecureCodeMoveEvent& e) {
            const int32_t codeKey = key(e.elId);
            m_secureCodes.set<&Code::parentID>(codeKey, stateId(e.parentID));
        },

        // ---- internet accounts (a creation replaces the accounts with its id) ----
        [&](const InternetAccountCreationEvent& e) {
            const int32_t accountKey = key(e.elId);
            const QString id = m_ids.text(accountKey);
            m_internetAccounts.removeAll(accountKey);
            m_internetAccounts.append(accountKey, persostatecreation::created(e, createdItemPlace(id, e.parentID)));
        },
        [&](const InternetAccountDeletionEvent& e) { m_internetAccounts.removeAll(key(e.elId)); },
        [&](const InternetAccountNameEditionEvent& e) { m_internetAccounts.set<&Account::name>(key(e.elId), e.name); },
        [&](const InternetAccountLoginEditionEvent& e) {
            m_internetAccounts.set<&Account::login>(key(e.elId), e.login);
        },
        [&](const InternetAccountPasswordEditionEvent& e) {
            m_internetAccounts.set<&Account::password>(key(e.elId), e.pwd);
        },
        [&](const InternetAccountUrlsEditionEvent& e) {
            m_internetAccounts.set<&Account::urls>(key(e.elId), PersoVaultStateUnlocked::keptUrls(e.urls));
        },
        [&](const InternetAccountNoteEditionEvent& e) { m_internetAccounts.set<&Account::note>(key(e.elId), e.note); },
        [&](const InternetAccountTotpEditionEvent& e) { m_internetAccounts.set<&Account::totp>(key(e.elId), e.totp); },
        [&](const InternetAccountMoveEvent& e) {
            const int32_t accountKey = key(e.elId);
            m_internetAccounts.set<&Account::parentID>(accountKey, stateId(e.parentID));
        },

        // ---- connector accounts (a creation appends) ----
        [&](const ConnectorAccountCreationEvent& e) {
            const int32_t connectorKey = key(e.elId);
            const QString id = m_ids.text(connectorKey);
            m_connectorAccounts.append(connectorKey, persostatecreation::created(e, createdItemPlace(id, e.parentID)));
        },
        [&](const ConnectorAccountDeletionEvent& e) { m_connectorAccounts.removeAll(key(e.elId)); },
        [&](const ConnectorAccountNameEditionEvent& e) {
            m_connectorAccounts.set<&Connector::name>(key(e.elId), e.name);
        },
        [&](const ConnectorAccountNoteEditionEvent& e) {
            // Without a note, the note stays as it was.
            if (!e.note) return;
            m_connectorAccounts.set<&Connector::note>(key(e.elId), e.note);
        },
        [&](const ConnectorAccountDataEditionEvent& e) {
            m_connectorAccounts.set<&Connector::accountData>(key(e.elId), e.accountData);
        },
        [&](const ConnectorAccountMoveEvent& e) {
            const int32_t connectorKey = key(e.elId);
            m_connectorAccounts.set<&Connector::parentID>(connectorKey, stateId(e.parentID));
        },

        // ---- folders (a deletion removes the folder alone, not its content) ----
        [&](const FolderCreationEvent& e) {
            const int32_t folderKey = key(e.elId);
            const QString id = m_ids.text(folderKey);
            m_folders.append(folderKey, persostatecreation::created(e, id, stateId(e.parentID)));
        },
        [&](const FolderDeletionEvent& e) { m_folders.removeAll(key(e.elId)); },
        [&](const FolderEditionEvent& e) { m_folders.set<&Folder::name>(key(e.elId), e.name); },
        [&](const FolderMoveEvent& e) {
            const int32_t folderKey = key(e.elId);
            m_folders.set<&Folder::parentID>(folderKey, stateId(e.parentID));
        },

        // ---- IBANs: the vault's own log only ----
        [&](const IbanCreationEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] {
                m_ibans.append(key(e.elId), persostatecreation::created(e));
            });
        },
        [&](const IbanDeletionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.removeAll(key(e.elId)); });
        },
        [&](const IbanTitleEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.set<&IbanDTO::ibanTitle>(key(e.elId), e.ibanTitle); });
        },
        [&](const IbanNumberEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.set<&IbanDTO::ibanNumber>(key(e.elId), e.ibanNumber); });
        },
        [&](const IbanBicEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.set<&IbanDTO::bic>(key(e.elId), e.bic); });
        },
        [&](const IbanHolderNameEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.set<&IbanDTO::holderName>(key(e.elId), e.holderName); });
        },

        // ---- credit cards: the vault's own log only ----
        [&](const CreditCardCreationEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal, [&] {
                m_creditCards.append(key(e.elId), persostatecreation::created(e));
            });
        },
        [&](const CreditCardDeletionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal, [&] { m_creditCards.removeAll(key(e.elId)); });
        },
        [&](const CreditCardTitleEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.set<&CreditCardDTO::cardTitle>(key(e.elId), e.cardTitle); });
        },
        [&](const CreditCardNumberEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.set<&CreditCardDTO::cardNumber>(key(e.elId), e.cardNumber); });
        },
        [&](const CreditCardNameOnCardEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.set<&CreditCardDTO::nameOnCard>(key(e.elId), e.nameOnCard); });
        },
        [&](const CreditCardExpiryDateEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.set<&CreditCardDTO::expiryDate>(key(e.elId), e.expiryDate); });
        },
        [&](const CreditCardCvvEditionEvent& e) {
            // Without a value, the CVV is cleared.
            ownLogOnly(kPersoReplayCreditCardRefusal, [&] { m_creditCards.set<&CreditCardDTO::cvv>(key(e.elId), e.cvv); });
        },
        [&](const CreditCardPostalCodeEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.set<&CreditCardDTO::postalCode>(key(e.elId), e.postalCode); });
        },

        // ---- devices and master password: the vault's own log only ----
        [&](const PasswordBackupKeyGenerationEvent&) { ownLogOnly(kPersoReplayUnsupported, [] {}); },
        [&](const DeviceAdditionEvent& e) {
            ownLogOnly(kPersoReplayAddDeviceRefusal,
                       [&] { m_devices.append(deviceKey(e.deviceIndex), DeviceDTO::fromEvent(e)); });
        },
        [&](const MasterPasswordUpdate&) { ownLogOnly(kPersoReplayUnsupported, [] {}); },
        [&](const DeviceRemovalEvent& e) {
            ownLogOnly(kPersoReplayRemoveDeviceRefusal, [&] { m_devices.removeAll(deviceKey(e.index)); });
        },

        // ---- trusted contacts and backups: the vault's own log only ----
        [&](const TrustedContactAdditionEvent& e) {
            // The relationship's secret key is not kept.
            ownLogOnly(kPersoReplayContactRefusal, [&] {
                m_trustedContacts.append(key(e.contactRelationshipID),
                                         TrustedContactDTO{.id = e.contactRelationshipID, .name = e.name});
            });
        },
        [&](const TrustedContactNameEditionEvent& e) {
            ownLogOnly(kPersoReplayContactRefusal, [&] {
                m_trustedContacts.set<&TrustedContactDTO::name>(key(e.contactRelationshipID), e.name);
            });
        },
        [&](const TrustedContactConfirmationEvent& e) {
            ownLogOnly(kPersoReplayContactRefusal, [&] {
                const int32_t contactKey = key(e.contactRelationshipID);
                m_trustedContacts.set<&TrustedContactDTO::serverVaultID>(contactKey, e.serverId);
                m_trustedContacts.set<&TrustedContactDTO::invitationPending>(contactKey, false);
            });
        },
        [&](const TrustedContactDropEvent& e) {
            ownLogOnly(kPersoReplayContactRefusal, [&] { m_trustedContacts.removeAll(key(e.contactRelationshipID)); });
        },
        [&](const MyDataBackup& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::hasMyDataBackup>{}, true);
        },
        [&](const MyDataBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::hasMyDataBackup>{}, false);
        },
        [&](const ContactDataBackup& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::iHaveHisDataBackup>{}, true);
        },
        [&](const ContactDataBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::iHaveHisDataBackup>{}, false);
        },
        [&](const MyPasswordBackup& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::hasMyMasterPasswordBackup>{},
                          true);
        },
        [&](const MyPasswordBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, PersoReplayField<&TrustedContactDTO::hasMyMasterPasswordBackup>{},
                          false);
        },
        [&](const ContactPasswordBackup& e) {
            // The contact's password backup key is not kept.
            setBackupFlag(e.contactRelationshipID,
                          PersoReplayField<&TrustedContactDTO::iHaveHisMasterPasswordBackup>{}, true);
        },
        [&](const ContactPasswordBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID,
                          PersoReplayField<&TrustedContactDTO::iHaveHisMasterPasswordBackup>{}, false);
        },

        // ---- shared vaults ----
        [&](const SharedVaultCreationEvent& e) {
            // A new entry, or a known one reset; the server id and key are not kept.
            ownLogOnly(kPersoReplayCreateRefusal, [&] { m_sharedVaults.set(e.elId, SharedVaultDTO{}); });
        },
        [&](const SharedVaultUniqueElementSet&) {
            if (shared) m_shared->oneElement = true;
        },
        [&](const SharedVaultNameEditionEvent& e) { sharedLogOnly([&](SharedScope& s) { s.current.name = e.name; }); },
        [&](const SharedVaultRecipientAdditionEvent& e) {
            sharedLogOnly(
                [&](SharedScope& s) { s.current.recipients.push_back(PersoSharedVaultRecipient::fromEvent(e)); });
        },
        [&](const SharedVaultRecipientRemovalEvent& e) {
            sharedLogOnly([&](SharedScope& s) {
                std::erase_if(s.current.recipients, [&](const PersoSharedVaultRecipient& r) { return r.idx == e.idx; });
            });
        },
        [&](const SharedVaultDropEvent& e) {
            // The parent map keeps its entry.
            ownLogOnly(kPersoReplayDropRefusal, [&] { m_sharedVaults.remove(e.elId); });
        },
        [&](const GiveSharedVaultOwnershipEvent&) {}, [&](const RemoveSharedVaultOwnershipEvent&) {},
        [&](const SharedVaultMoveToFolder& e) {
            // Whether or not the shared vault is known.
            ownLogOnly(kPersoReplayUnsupported, [&] { m_sharedVaultParentMap.set(e.sharedVaultId, e.elId); });
        },

        [&](const UnknownEvent&) {});
}

}  // namespace

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultStateUnlocked::initWithEvents(
    const EventLogView& events, const SharedVaultEventLogs& sharedVaultEvents, RefusedEventReports& reports) {
    std::size_t eventCount = events.size();
    for (const auto& [sharedVaultId, log] : sharedVaultEvents) eventCount += log.size();
    PersoVaultReplay replay(reports, eventCount);
    replay.applyOwnEvents(events);
    for (const auto& [sharedVaultId, log] : sharedVaultEvents)
        if (!log.empty()) replay.applyShareVaultEvents(sharedVaultId, log);
    return replay.publish();
}

// ---- search keys made ahead ----------------------------------------------------

void preparePersoSearchKeys(const PersoVaultStateUnlockedPtr& state, bool whileShared) {
    if (!state) return;
    std::size_t read = 0;
    // Checked every few elements: the count is only a hint, and a late stop costs nothing but time.
    const auto abandoned = [&] { return whileShared && (++read & 255) == 0 && state.use_count() <= 1; };
    // Each element on its own: one whose key cannot be made leaves it to the search.
    const auto each = [](const auto& element, const auto& read) {
        try {
            read(*element);
        } catch (...) {
        }
    };
    for (const FolderStatePtr& folder : state->folders) {
        each(folder, [](const FolderState& f) { (void)f.searchableName(); });
        if (abandoned()) return;
    }
    for (const SecureCodeStatePtr& code : state->secureCodes) {
        each(code, [](const SecureCodeState& c) {
            (void)c.searchableName();
            (void)c.searchableNote();
        });
        if (abandoned()) return;
    }
    for (const InternetAccountStatePtr& account : state->internetAccounts) {
        each(account, [](const InternetAccountState& a) {
            (void)a.searchableName();
            (void)a.searchableLogin();
            (void)a.searchableNote();
            (void)a.searchableUrls();
        });
        if (abandoned()) return;
    }
    for (const ConnectorAccountStatePtr& connector : state->connectorAccounts) {
        each(connector, [](const ConnectorAccountState& c) {
            (void)c.searchableName();
            (void)c.searchableNote();
            (void)c.searchableUrl();
        });
        if (abandoned()) return;
    }
}

QFuture<void> preparePersoSearchKeysInWorker(PersoVaultStateUnlockedPtr state) {
    return QtConcurrent::run([state = std::move(state)]() mutable {
        preparePersoSearchKeys(state, true);
        state.reset();  // the last holder may be this worker: the state goes here, off the UI thread
    });
}

QStringList PersoVaultStateUnlocked::keptUrls(const QStringList& urls) {
    QStringList kept;
    kept.reserve(urls.size());
    for (const QString& url : urls)
        if (url != QLatin1String("https://")) kept.append(url);
    return kept;
}
