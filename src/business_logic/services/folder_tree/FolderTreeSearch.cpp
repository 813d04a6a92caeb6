// The in-place search of a folder tree.

#include "business_logic/services/folder_tree/FolderTree.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <QStringView>

#include <algorithm>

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

    static void filterDirectChildrenCredentials(FolderTree& node, QStringView term, const CredentialFilter& filter) {
        if (term.isEmpty()) return;
        std::erase_if(node.m_credentials, [&](const CredentialElementStatePtr& c) {
            return !credentialMatches(*c, term, filter);
        });
    }

    static void filterDirectSubfolders(FolderTree& node, QStringView term) {
        if (term.isEmpty()) return;
        std::erase_if(node.m_subFolders, [&](const std::unique_ptr<FolderTree>& sub) {
            return !searchKeyContains(sub->searchableName(), term);
        });
    }

    // listItemCount() > 0, without counting.
    static bool hasRowsBelow(const FolderTree& node) {
        return !node.m_credentials.empty() || !node.m_subFolders.empty();
    }

    // The search on a node and its subtree. Terms handed down are always a
    // suffix of the folded term, so a frame keeps only where its term starts; a
    // node whose sub-folders are searched comes back once they are done, to drop
    // those left without rows.
    static void applySearch(FolderTree& start, const QString& fullTerm, const CredentialFilter& filter) {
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
                    filterDirectChildrenCredentials(node, x, filter);
                    filterDirectSubfolders(node, x);
                } else {
                    // "/x/rest": the path goes on in the folders matching x; none
                    // is removed for being empty.
                    node.m_credentials.clear();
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
                filterDirectChildrenCredentials(node, term, filter);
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
            node.m_credentials.clear();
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
    FolderTreeSearch::applySearch(*this, term, filter);
}
