// The in-place search of a folder tree.

#include "business_logic/services/folder_tree/FolderTree.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"
#include "business_logic/services/search/SearchKeyIndex.h"

#include <QStringView>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A plain substring test on folded keys; an empty term is in every key.
bool searchKeyContains(QStringView key, QStringView term) { return term.isEmpty() || key.contains(term); }

// An account whose address keys cannot be worked out is reported once per run
// (the search runs again at every keystroke) and does not match.
void reportSearchKeyFailureOnce(const CredentialElementState& element) {
    static OncePerRun reported;
    if (!reported.firstTime(element.id())) return;
    reportCurrentException(QStringLiteral("FolderTree._applySearch"));
}

}  // namespace

// The credentials' search keys of an indexed tree: one entry per credential,
// each node's credentials consecutive. An account whose address keys could
// not be worked out is searched as without the index (its failure is then
// reported as usual).
struct FolderTreeSearchKeys {
    SearchKeyIndex index;
    std::vector<char> searchedWithoutIndex;
};

struct FolderTreeSearch {
    // Each piece between "/" folded on its own; the "/" stay where they were.
    static QString formatSearchString(const QString& search) {
        const QStringList pieces = search.split(u'/');
        QStringList folded;
        folded.reserve(pieces.size());
        for (const QString& piece : pieces) folded.append(prepareForSearchMatch(piece));
        return folded.join(u'/');
    }

    // The first test the filter allows that succeeds keeps the credential.
    static bool credentialMatches(const CredentialElementState& element, QStringView term,
                                  const CredentialFilter& filter) {
        if (term.isEmpty()) return true;
        if (filter.searchInCredentialNames && searchKeyContains(element.searchableName(), term)) return true;
        const auto* account = dynamic_cast<const InternetAccountState*>(&element);
        const auto* connector = account ? nullptr : dynamic_cast<const ConnectorAccountState*>(&element);
        if (filter.searchInUrlOrigins) {
            if (account) {
                try {
                    const auto& urlKeys = account->searchableUrls();
                    for (const auto& key : urlKeys)
                        if (searchKeyContains(key, term)) return true;
                } catch (...) {
                    reportSearchKeyFailureOnce(element);
                    return false;
                }
            } else if (connector && searchKeyContains(connector->searchableUrl(), term)) {
                return true;
            }
        }
        if (filter.searchInLogins && account && searchKeyContains(account->searchableLogin(), term)) return true;
        if (filter.searchInNotes) {
            if (account) return noteMatches(account->searchableNote(), term);
            if (connector) return noteMatches(connector->searchableNote(), term);
            if (const auto* code = dynamic_cast<const SecureCodeState*>(&element))
                return noteMatches(code->searchableNote(), term);
        }
        return false;
    }

    template <class Note>
    static bool noteMatches(const Note& note, QStringView term) {
        return note.has_value() && searchKeyContains(*note, term);
    }

    // One search's use of an index: the entries matching each term met, worked
    // out in one sweep of the index per field (a search tests one or two terms).
    struct IndexedSearch {
        const FolderTreeSearchKeys& keys;
        const CredentialFilter& filter;
        std::vector<std::pair<std::string, std::vector<char>>> matchesByTerm;

        const std::vector<char>& matching(const std::string& term) {
            for (const auto& [known, matched] : matchesByTerm)
                if (known == term) return matched;
            std::vector<char> matched(keys.index.size(), 0);
            using Field = SearchKeyIndex::Field;
            if (filter.searchInCredentialNames) keys.index.markContaining(Field::name, term, matched);
            if (filter.searchInUrlOrigins) keys.index.markContaining(Field::address, term, matched);
            if (filter.searchInLogins) keys.index.markContaining(Field::login, term, matched);
            if (filter.searchInNotes) keys.index.markContaining(Field::note, term, matched);
            matchesByTerm.emplace_back(term, std::move(matched));
            return matchesByTerm.back().second;
        }
    };

    static void filterDirectChildrenCredentials(FolderTree& node, QStringView term, const CredentialFilter& filter,
                                                IndexedSearch* indexed) {
        if (term.isEmpty()) return;
        const std::uint32_t first = std::exchange(node.m_firstSearchEntry, FolderTree::kNoSearchEntry);
        if (indexed && first != FolderTree::kNoSearchEntry) {
            // Folded terms hold only a to z, 0 to 9 and "@".
            const std::vector<char>& matched = indexed->matching(term.toLatin1().toStdString());
            const std::vector<char>& withoutIndex = indexed->keys.searchedWithoutIndex;
            std::size_t entry = first;
            std::erase_if(node.m_credentials, [&](const CredentialElementStatePtr& c) {
                const std::size_t e = entry++;
                return withoutIndex[e] ? !credentialMatches(*c, term, filter) : !matched[e];
            });
            return;
        }
        std::erase_if(node.m_credentials, [&](const CredentialElementStatePtr& c) {
            return !credentialMatches(*c, term, filter);
        });
    }

    // The keys of every credential below start (start included), depth first.
    static std::shared_ptr<const FolderTreeSearchKeys> indexCredentials(FolderTree& start) {
        auto keys = std::make_shared<FolderTreeSearchKeys>();
        SearchKeyIndex::Builder builder(static_cast<std::size_t>(start.elementCount()));
        using Field = SearchKeyIndex::Field;
        std::uint32_t entry = 0;
        std::vector<FolderTree*> pending{&start};
        while (!pending.empty()) {
            FolderTree* node = pending.back();
            pending.pop_back();
            node->m_firstSearchEntry = entry;
            for (const CredentialElementStatePtr& c : node->m_credentials) {
                builder.addEntry();
                ++entry;
                bool withoutIndex = false;
                builder.addKey(Field::name, c->searchableName());
                if (const auto* account = dynamic_cast<const InternetAccountState*>(c.get())) {
                    try {
                        for (const auto& key : account->searchableUrls()) builder.addKey(Field::address, key);
                    } catch (...) {
                        withoutIndex = true;
                    }
                    builder.addKey(Field::login, account->searchableLogin());
                    if (account->searchableNote()) builder.addKey(Field::note, *account->searchableNote());
                } else if (const auto* connector = dynamic_cast<const ConnectorAccountState*>(c.get())) {
                    builder.addKey(Field::address, connector->searchableUrl());
                    if (connector->searchableNote()) builder.addKey(Field::note, *connector->searchableNote());
                } else if (const auto* code = dynamic_cast<const SecureCodeState*>(c.get())) {
                    if (code->searchableNote()) builder.addKey(Field::note, *code->searchableNote());
                }
                keys->searchedWithoutIndex.push_back(withoutIndex ? 1 : 0);
            }
            for (auto it = node->m_subFolders.rbegin(); it != node->m_subFolders.rend(); ++it)
                pending.push_back(it->get());
        }
        keys->index = std::move(builder).build();
        return keys;
    }

    static void filterDirectSubfolders(FolderTree& node, QStringView term) {
        if (term.isEmpty()) return;
        std::erase_if(node.m_subFolders, [&](const std::unique_ptr<FolderTree>& sub) {
            return !searchKeyContains(sub->searchableName(), term);
        });
    }

    static void clearCredentials(FolderTree& node) {
        node.m_credentials.clear();
        node.m_firstSearchEntry = FolderTree::kNoSearchEntry;
    }

    // listItemCount() > 0, without counting.
    static bool hasRowsBelow(const FolderTree& node) {
        return !node.m_credentials.empty() || !node.m_subFolders.empty();
    }

    // The search on a node and its subtree. Terms handed down are always a
    // suffix of the folded term, so a frame keeps only where its term starts; a
    // node whose sub-folders are searched comes back once they are done, to drop
    // those left without rows.
    static void applySearch(FolderTree& start, const QString& fullTerm, const CredentialFilter& filter,
                            const FolderTreeSearchKeys* keys) {
        std::optional<IndexedSearch> indexedSearch;
        if (keys) indexedSearch.emplace(IndexedSearch{*keys, filter, {}});
        IndexedSearch* indexed = indexedSearch ? &*indexedSearch : nullptr;
        struct Frame {
            FolderTree* node;
            qsizetype termStart;
            bool afterSubfolders;
        };
        std::vector<Frame> stack{{&start, 0, false}};
        while (!stack.empty()) {
            const Frame frame = stack.back();
            stack.pop_back();
            FolderTree& node = *frame.node;
            const QStringView term = QStringView(fullTerm).mid(frame.termStart);

            if (term.startsWith(u'/')) {
                const qsizetype second = term.indexOf(u'/', 1);
                if (second < 0) {
                    // "/x": this level only; a kept folder keeps its whole content.
                    const QStringView x = term.mid(1);
                    filterDirectChildrenCredentials(node, x, filter, indexed);
                    filterDirectSubfolders(node, x);
                } else {
                    // "/x/rest": the path goes on in the folders matching x; none
                    // is removed for being empty.
                    clearCredentials(node);
                    filterDirectSubfolders(node, term.mid(1, second - 1));
                    for (auto& sub : node.m_subFolders) stack.push_back({sub.get(), frame.termStart + second, false});
                }
                continue;
            }

            const qsizetype slash = term.indexOf(u'/');
            if (slash < 0) {
                // "x": anywhere below; a folder whose name matches stays whole.
                if (frame.afterSubfolders) {
                    std::erase_if(node.m_subFolders, [&](const std::unique_ptr<FolderTree>& sub) {
                        return !searchKeyContains(sub->searchableName(), term) && !hasRowsBelow(*sub);
                    });
                    continue;
                }
                filterDirectChildrenCredentials(node, term, filter, indexed);
                stack.push_back({&node, frame.termStart, true});
                for (auto& sub : node.m_subFolders)
                    if (!searchKeyContains(sub->searchableName(), term))
                        stack.push_back({sub.get(), frame.termStart, false});
                continue;
            }

            // "x/rest": a folder matching x at any depth, then rest inside it.
            if (frame.afterSubfolders) {
                std::erase_if(node.m_subFolders,
                              [](const std::unique_ptr<FolderTree>& sub) { return !hasRowsBelow(*sub); });
                continue;
            }
            clearCredentials(node);
            if (node.m_subFolders.empty()) continue;
            const QStringView x = term.left(slash);
            stack.push_back({&node, frame.termStart, true});
            for (auto& sub : node.m_subFolders) {
                const qsizetype next = searchKeyContains(sub->searchableName(), x) ? frame.termStart + slash
                                                                                    : frame.termStart;
                stack.push_back({sub.get(), next, false});
            }
        }
    }
};

void FolderTree::formatAndApplySearch(const QString& search, const CredentialFilter& filter) {
    const QString term = FolderTreeSearch::formatSearchString(search);
    if (term.isEmpty()) return;
    // The index describes the credentials as they are before this search.
    const std::shared_ptr<const FolderTreeSearchKeys> keys = std::move(m_searchKeys);
    FolderTreeSearch::applySearch(*this, term, filter, keys.get());
}

void FolderTree::indexSearchKeys() { m_searchKeys = FolderTreeSearch::indexCredentials(*this); }
