/*
 * Merges a Pro vault's own records and its shared vaults' states into one unlocked state, then
 * answers folder and search queries on it. rebuild fills the folders first and the items next, and
 * the search keys come last because their entry numbers follow from the finished lists. The keys
 * sit in a holder shared by copies of a state, filled either by rebuild, when the replaced state
 * had keys, or by the first call of searchKeys. When there is a replaced state, elements are
 * matched to it by identifier, and those with unchanged searched fields copy their keys instead of
 * computing them.
 */
#include "business_logic/external_models/pro_vault_state/ProVaultState.h"

#include "business_logic/business_to_ui_model/ElementListQueries.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <QHash>

#include <atomic>
#include <mutex>
#include <utility>

// The search keys of a state, made once.
struct ProVaultStateUnlocked::SearchKeys {
    // Serialises the lazy building in searchKeys. Readers that see built as true read index
    // without the lock, so index must not change after that.
    std::mutex mutex;
    std::atomic<bool> built{false};
    SearchKeyIndex index;
};

// Defined here because SearchKeys is incomplete in the header, where the default initialiser of
// m_searchKeys calls this function.
std::shared_ptr<ProVaultStateUnlocked::SearchKeys> ProVaultStateUnlocked::newSearchKeys() {
    return std::make_shared<SearchKeys>();
}

namespace {

// The folder of the Pro vault under which a shared vault (by its decimal key) is
// shown, when the content places it.
const QString* placeOf(const std::optional<QMap<QString, QString>>& parentMap, const QString& key) {
    // Null covers both a content without a map and a key without an entry. Otherwise the pointer
    // leads into the map itself, so it holds only while the content lives unchanged.
    if (!parentMap) return nullptr;
    const auto it = parentMap->constFind(key);
    return it == parentMap->constEnd() ? nullptr : &it.value();
}

// Step 5 to 7 of the rebuild for one kind: the vault's own records, then each
// shared vault's states, copied with the shared vault's one-element flag and,
// for a one-element vault, placed where the content says (the top otherwise).
template <class State, class Dto, class SharedList>
std::vector<std::shared_ptr<const State>> mergeKind(const std::vector<Dto>& own,
                                                    const std::vector<ProSharedVaultState>& sharedVaults,
                                                    SharedList ProSharedVaultState::*list,
                                                    const std::optional<QMap<QString, QString>>& parentMap) {
    std::size_t total = own.size();
    for (const ProSharedVaultState& s : sharedVaults) total += (s.*list).size();
    std::vector<std::shared_ptr<const State>> out;
    out.reserve(total);
    for (const Dto& dto : own) out.push_back(State::fromDTO(dto));
    for (const ProSharedVaultState& s : sharedVaults) {
        for (const auto& element : s.*list) {
            // An element of a regular shared vault keeps this parent, which leaves it inside that
            // vault's own folders. For a one-element vault with key "7", a map entry from "7" to
            // "0_3" puts the element under "0_3", and without that entry it goes to kRoot.
            QString parent = element->parentID();
            if (s.isOneElementVault) {
                const QString* place = placeOf(parentMap, elementid::parentSharedVaultID(element->id()));
                parent = place ? *place : elementid::kRoot;
            }
            // The source element is shared and const, so the new parent and flag go into a copy
            // and the shared vault's state stays as it was.
            out.push_back(element->copyWith({.parentID = std::move(parent),
                                             .isOneElementSharedVault = s.isOneElementVault}));
        }
    }
    return out;
}

}  // namespace

ProVaultStateUnlocked ProVaultStateUnlocked::rebuild(const RawProVaultContent& content,
                                                     const std::vector<ProSharedVaultState>& sharedVaults,
                                                     const ProVaultStateUnlocked* replaced) {
    ProVaultStateUnlocked state;
    const auto& parentMap = content.sharedVaultParentMap;

    // 1. Payment items as stored.
    state.creditCards = content.creditCardList;
    state.ibans = content.ibanList;

    // 2. to 4. The vault's folders, the roots of the regular shared vaults (under
    // their place), then the regular shared vaults' own folders.
    std::size_t folderCount = content.folderList.size();
    // Reserves one root plus the inner folders for each regular vault: 3 own folders and two
    // vaults with 2 and 4 folders give 3 + 3 + 5 = 11. A vault without a root folder makes this
    // one too many, which only affects capacity.
    for (const ProSharedVaultState& s : sharedVaults)
        if (!s.isOneElementVault) folderCount += 1 + s.folders.size();
    state.folders.reserve(folderCount);
    for (const FolderDTO& dto : content.folderList) state.folders.push_back(FolderState::fromDTO(dto));
    for (const ProSharedVaultState& s : sharedVaults) {
        // A regular vault with a null root is skipped here only; the next loop still adds its
        // inner folders.
        if (s.isOneElementVault || !s.folder) continue;
        const QString* place = placeOf(parentMap, elementid::parentSharedVaultID(s.folder->id()));
        // Without a map entry the root folder object is shared as it is and keeps the parent it
        // came with.
        state.folders.push_back(place ? s.folder->copyWith({.parentID = *place}) : s.folder);
    }
    for (const ProSharedVaultState& s : sharedVaults) {
        if (s.isOneElementVault) continue;
        state.folders.insert(state.folders.end(), s.folders.begin(), s.folders.end());
    }

    // 5. to 7. Items.
    state.secureCodes =
        mergeKind<SecureCodeState>(content.secureCodeList, sharedVaults, &ProSharedVaultState::secureCodes, parentMap);
    state.internetAccounts = mergeKind<InternetAccountState>(content.internetAccountList, sharedVaults,
                                                             &ProSharedVaultState::internetAccounts, parentMap);
    state.connectorAccounts = mergeKind<ConnectorAccountState>(content.connectorAccountList, sharedVaults,
                                                               &ProSharedVaultState::connectorAccounts, parentMap);

    // Search keys, when the replaced state had them: made here, off the next keystroke.
    if (replaced && replaced->hasSearchKeys()) {
        // No lock is taken because the new state is still local and no other thread can reach it.
        // The flag is stored after the index so that a reader who sees it true finds a complete
        // index.
        state.m_searchKeys->index = state.computeSearchKeys(replaced);
        state.m_searchKeys->built.store(true, std::memory_order_release);
    }
    return state;
}

std::vector<FolderStatePtr> ProVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const {
    return elementsWithParentID(folders, parentID);
}

std::vector<SecureCodeStatePtr> ProVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const {
    return elementsWithParentID(secureCodes, parentID);
}

std::vector<ConnectorAccountStatePtr> ProVaultStateUnlocked::listConnectorAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(connectorAccounts, parentID);
}

std::vector<InternetAccountStatePtr> ProVaultStateUnlocked::listInternetAccountsWithParentID(
    const QString& parentID) const {
    return elementsWithParentID(internetAccounts, parentID);
}

bool ProVaultStateUnlocked::hasSharedVaultChild(const QString& folderId, QSet<QString>* alreadyCheckedFolders) const {
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    return ::hasSharedVaultChild(folders, folderId, alreadyCheckedFolders);
}

// ---- Search keys ----


namespace {

using Field = SearchKeyIndex::Field;

// Texts of an unchanged element share their characters with the record they
// were copied from: comparing where they are saves reading them.
bool sameText(const QString& a, const QString& b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    // An absent text differs from an empty one, since addNoteKey adds a key for an empty note and
    // none for an absent note.
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}
// The order counts: the same addresses in another order are taken as changed, and the element's
// keys are computed again.
bool sameTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (!sameText(a[k], b[k])) return false;
    return true;
}

// Finds, for each element of a new list, the element of the replaced state's
// list with the same identifier: at the same place as the last one found plus
// one (lists mostly keep their order), else through an index made when first
// needed.
template <class Ptr>
class ReplacedElements {
public:
    explicit ReplacedElements(const std::vector<Ptr>* list) : m_list(list) {}

    // Sets position only when an element is found. With a replaced list a, b, c, d and a new list
    // a, c, d, a is found at 0, c is not at 1 and comes from the index at 2, and d is then found
    // directly at 3.
    const Ptr* find(const QString& id, std::size_t& position) {
        if (m_list == nullptr) return nullptr;
        if (m_next < m_list->size() && sameText((*m_list)[m_next]->id(), id)) {
            position = m_next++;
            return &(*m_list)[position];
        }
        if (!m_indexed) {
            m_byId.reserve(static_cast<qsizetype>(m_list->size()));
            // QHash::insert replaces an earlier value, so walking from the end leaves the lowest
            // position for a repeated identifier.
            for (std::size_t k = m_list->size(); k-- > 0;) m_byId.insert((*m_list)[k]->id(), k);  // first one wins
            m_indexed = true;
        }
        const auto found = m_byId.constFind(id);
        // m_next stays where it was, so after one newly inserted element the next old one is again
        // found without the index.
        if (found == m_byId.constEnd()) return nullptr;
        position = found.value();
        m_next = position + 1;
        return &(*m_list)[position];
    }

private:
    const std::vector<Ptr>* m_list;
    std::size_t m_next = 0;
    bool m_indexed = false;
    QHash<QString, std::size_t> m_byId;
};

void addNoteKey(SearchKeyIndex::Builder& keys, const std::optional<QString>& note) {
    if (note) keys.addKey(Field::note, prepareForSearchMatch(*note));
}

// The fields each kind's keys are made of, and the keys.
bool sameKeySources(const FolderState& a, const FolderState& b) { return sameText(a.name(), b.name()); }
// Every field read by an addKeys function must also be compared in sameKeySources for the same
// kind. Otherwise an element edited in that field alone would keep its old key.
void addKeys(SearchKeyIndex::Builder& keys, const FolderState& e) {
    keys.addKey(Field::name, prepareForSearchMatch(e.name()));
}

bool sameKeySources(const SecureCodeState& a, const SecureCodeState& b) {
    return sameText(a.name(), b.name()) && sameText(a.note(), b.note());
}
void addKeys(SearchKeyIndex::Builder& keys, const SecureCodeState& e) {
    keys.addKey(Field::name, prepareForSearchMatch(e.name()));
    addNoteKey(keys, e.note());
}

bool sameKeySources(const InternetAccountState& a, const InternetAccountState& b) {
    return sameText(a.name(), b.name()) && sameTexts(a.urls(), b.urls()) && sameText(a.login(), b.login()) &&
           sameText(a.note(), b.note());
}
void addKeys(SearchKeyIndex::Builder& keys, const InternetAccountState& e) {
    keys.addKey(Field::name, prepareForSearchMatch(e.name()));
    // Each address gets its own key, so the number of keys differs between elements and a copy
    // must work by entry, not by key position.
    for (const QString& url : e.urls()) keys.addKey(Field::address, InternetAccountState::searchKeyOfUrl(url));
    keys.addKey(Field::login, prepareForSearchMatch(e.login()));
    addNoteKey(keys, e.note());
}

bool sameKeySources(const ConnectorAccountState& a, const ConnectorAccountState& b) {
    return sameText(a.name(), b.name()) && sameText(a.url(), b.url()) && sameText(a.note(), b.note());
}
void addKeys(SearchKeyIndex::Builder& keys, const ConnectorAccountState& e) {
    keys.addKey(Field::name, prepareForSearchMatch(e.name()));
    keys.addKey(Field::address, prepareForSearchMatch(e.url()));
    addNoteKey(keys, e.note());
}

// One list's entries; an element whose key fields did not change since the
// replaced state takes its keys from there.
template <class Ptr>
void addEntries(SearchKeyIndex::Builder& keys, const std::vector<Ptr>& list, const std::vector<Ptr>* replacedList,
                const SearchKeyIndex* replacedKeys, std::size_t replacedFirstEntry) {
    ReplacedElements<Ptr> replaced(replacedList);
    std::size_t position = 0;
    for (const Ptr& element : list) {
        // Opens an entry even if the element ends up with no keys, because an entry's number must
        // equal the list's first entry plus the element's position.
        keys.addEntry();
        const Ptr* before = replaced.find(element->id(), position);
        // The same object needs no text comparison. With no replaced list find returns null, so
        // replacedKeys, null in that case, is not dereferenced.
        if (before && (*before == element || sameKeySources(**before, *element))) {
            // Position counts within one list while the index counts across all four: with 2
            // folders in the replaced state, its secure code at position 3 has entry 2 + 3 = 5.
            keys.copyKeys(*replacedKeys, replacedFirstEntry + position);
        } else {
            addKeys(keys, *element);
        }
    }
}

}  // namespace

SearchKeyIndex ProVaultStateUnlocked::computeSearchKeys(const ProVaultStateUnlocked* replaced) const {
    // The reference belongs to the replaced state's holder, so that state must stay alive until
    // the build ends. If its keys were not made yet, this call makes them.
    const SearchKeyIndex* replacedKeys = replaced ? &replaced->searchKeys() : nullptr;
    SearchKeyIndex::Builder keys(folders.size() + secureCodes.size() + internetAccounts.size() + connectorAccounts.size(),
                                 replacedKeys);
    // The four calls must keep the order that the first...Entry functions assume, or an entry
    // number would lead to the wrong element.
    addEntries(keys, folders, replaced ? &replaced->folders : nullptr, replacedKeys, 0);
    addEntries(keys, secureCodes, replaced ? &replaced->secureCodes : nullptr, replacedKeys,
               replaced ? replaced->firstSecureCodeEntry() : 0);
    addEntries(keys, internetAccounts, replaced ? &replaced->internetAccounts : nullptr, replacedKeys,
               replaced ? replaced->firstInternetAccountEntry() : 0);
    addEntries(keys, connectorAccounts, replaced ? &replaced->connectorAccounts : nullptr, replacedKeys,
               replaced ? replaced->firstConnectorAccountEntry() : 0);
    return std::move(keys).build();
}

// The acquire load pairs with the release store, so a thread that gets true also sees the finished
// index.
bool ProVaultStateUnlocked::hasSearchKeys() const { return m_searchKeys->built.load(std::memory_order_acquire); }

const SearchKeyIndex& ProVaultStateUnlocked::searchKeys() const {
    SearchKeys& holder = *m_searchKeys;
    if (!holder.built.load(std::memory_order_acquire)) {
        const std::lock_guard lock(holder.mutex);
        // Another thread may have built the index while this one waited for the lock. A relaxed
        // load is enough here because the mutex already orders the two threads.
        if (!holder.built.load(std::memory_order_relaxed)) {
            // If this throws, built stays false and the next call tries again. Once it succeeds
            // the index is not made again, so the lists must not change afterwards.
            holder.index = computeSearchKeys(nullptr);
            holder.built.store(true, std::memory_order_release);
        }
    }
    return holder.index;
}
