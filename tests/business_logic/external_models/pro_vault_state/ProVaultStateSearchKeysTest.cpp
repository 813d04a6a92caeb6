// The search keys of a Pro vault's state: one entry per element, equal to the
// elements' own keys, whether made at first use or during a rebuild that takes
// the unchanged elements' keys over from the state it replaces.
#include "business_logic/external_models/pro_vault_state/ProVaultState.h"

#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Field = SearchKeyIndex::Field;

// Fills the fields that do not matter here with fixed values, so that two accounts differ just in
// the parts from which search keys are made.
InternetAccountDTO searchKeysAccount(int id, const QString& name, QStringList urls, const QString& login,
                                     std::optional<QString> note = std::nullopt) {
    return InternetAccountDTO{.id = QString::number(id), .parentID = QStringLiteral("0_0"), .name = name,
                              .urls = std::move(urls), .login = login, .password = QStringLiteral("p"),
                              .note = std::move(note)};
}

// The names and addresses are picked for the way they fold: accents, punctuation, a port with path
// and query, two addresses on one account, and a Cyrillic name with no address and an empty login.
// The tests refer to accounts by position, so new ones belong at the end.
RawProVaultContent searchKeysContent() {
    RawProVaultContent c;
    c.folderList = {FolderDTO{.id = QStringLiteral("1"), .name = QStringLiteral("Banques & Crédits"),
                              .parentID = QStringLiteral("0_0")}};
    c.internetAccountList = {
        searchKeysAccount(2, QStringLiteral("Crème Brûlée"), {QStringLiteral("https://Shop.Example:8443/cart?x=1")},
                          QStringLiteral("alice@mail.example"), QStringLiteral("Door code 1234")),
        searchKeysAccount(3, QStringLiteral("Gmail"), {QStringLiteral("mail.google.com"), QStringLiteral("https://gmail.com")},
                          QStringLiteral("bob")),
        searchKeysAccount(4, QStringLiteral("Кириллица"), {}, QString()),
        searchKeysAccount(5, QStringLiteral("Bank"), {QStringLiteral("https://bank.example/login")}, QStringLiteral("b@b")),
    };
    c.secureCodeList = {SecureCodeDTO{.id = QStringLiteral("6"), .parentID = QStringLiteral("0_0"),
                                      .name = QStringLiteral("Alarm"), .code = QStringLiteral("0000"),
                                      .note = QStringLiteral("Garage")}};
    c.connectorAccountList = {ConnectorAccountDTO{.id = QStringLiteral("7"), .parentID = QStringLiteral("0_0"),
                                                  .name = QStringLiteral("Partner"),
                                                  .url = QStringLiteral("https://p.example/path/Page"),
                                                  .login = QStringLiteral("u"), .password = QStringLiteral("p")}};
    // The highest identifier used above.
    c.lastElementIndex = 7;
    return c;
}

// Folder 3 and account 7 reuse numbers that the vault's own content gives to an account and a
// connector. Keys matched by the bare number alone could therefore end up with the wrong element.
std::vector<ProSharedVaultState> searchKeysSharedVaults() {
    return {ProSharedVaultState::fromLists(
        12, QStringLiteral("Team"), {FolderDTO{.id = QStringLiteral("3"), .name = QStringLiteral("Ops"),
                                               .parentID = QStringLiteral("0_0")}},
        {searchKeysAccount(7, QStringLiteral("Shared mail"), {QStringLiteral("https://team.example")}, QStringLiteral("ops"))},
        {}, {}, false)};
}

// Builds the form in which the index returns a field: each key followed by a line break, with
// empty keys left out. {"a", "", "b"} becomes "a\nb\n", and a list with nothing but empty keys
// becomes "".
std::string searchKeysBlock(const QStringList& keys) {
    std::string block;
    for (const QString& key : keys)
        if (!key.isEmpty()) block += key.toStdString() + '\n';
    return block;
}

// Every entry holds exactly the keys its element computes itself.
void expectSearchKeysOfElements(const ProVaultStateUnlocked& state) {
    const SearchKeyIndex& keys = state.searchKeys();
    // One entry per element, with no gaps. Asserted, because the loops below use entry numbers up
    // to this sum.
    ASSERT_EQ(keys.size(), state.folders.size() + state.secureCodes.size() + state.internetAccounts.size() +
                               state.connectorAccounts.size());
    // An absent note becomes an empty list and so an empty block, the same result as for a note
    // that folds to nothing.
    const auto note = [](const std::optional<QString>& n) { return n ? QStringList{*n} : QStringList{}; };
    // Runs on through the four lists without being reset, since the entries are numbered in one
    // sequence: folders, secure codes, internet accounts, connector accounts.
    std::size_t entry = 0;
    for (const auto& f : state.folders) {
        EXPECT_EQ(keys.keys(entry, Field::name), searchKeysBlock({f->searchableName()})) << f->id().toStdString();
        ++entry;
    }
    // At the end of each list the counter must equal the start that the state reports for the next
    // one. A wrong start would make a search hit point to another element.
    ASSERT_EQ(entry, state.firstSecureCodeEntry());
    for (const auto& c : state.secureCodes) {
        EXPECT_EQ(keys.keys(entry, Field::name), searchKeysBlock({c->searchableName()}));
        EXPECT_EQ(keys.keys(entry, Field::note), searchKeysBlock(note(c->searchableNote())));
        ++entry;
    }
    ASSERT_EQ(entry, state.firstInternetAccountEntry());
    for (const auto& a : state.internetAccounts) {
        SCOPED_TRACE(a->id().toStdString());
        EXPECT_EQ(keys.keys(entry, Field::name), searchKeysBlock({a->searchableName()}));
        // An account can have several addresses, so this block may hold several lines, in the
        // order of the account's list.
        EXPECT_EQ(keys.keys(entry, Field::address), searchKeysBlock(a->searchableUrls()));
        EXPECT_EQ(keys.keys(entry, Field::login), searchKeysBlock({a->searchableLogin()}));
        EXPECT_EQ(keys.keys(entry, Field::note), searchKeysBlock(note(a->searchableNote())));
        ++entry;
    }
    ASSERT_EQ(entry, state.firstConnectorAccountEntry());
    for (const auto& p : state.connectorAccounts) {
        EXPECT_EQ(keys.keys(entry, Field::name), searchKeysBlock({p->searchableName()}));
        EXPECT_EQ(keys.keys(entry, Field::address), searchKeysBlock({p->searchableUrl()}));
        // Connector accounts have a login, "u" in the sample, but it is not made searchable, so
        // the field must stay empty.
        EXPECT_EQ(keys.keys(entry, Field::login), "");
        EXPECT_EQ(keys.keys(entry, Field::note), searchKeysBlock(note(p->searchableNote())));
        ++entry;
    }
}

TEST(ProVaultStateSearchKeys, MadeAtFirstUseEqualToTheElementsKeys) {
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(searchKeysContent(), searchKeysSharedVaults());
    // Has to come before the helper, whose call of searchKeys() makes the index. The same question
    // must then be answered with true.
    EXPECT_FALSE(state.hasSearchKeys());
    expectSearchKeysOfElements(state);
    EXPECT_TRUE(state.hasSearchKeys());
    const SearchKeyIndex& keys = state.searchKeys();
    const std::size_t accounts = state.firstInternetAccountEntry();
    // Fixed texts, because the helper compares the index with the elements' own keys and would not
    // notice if both changed together. Accents, case and spaces are gone: "Crème Brûlée" becomes
    // "cremebrulee".
    EXPECT_EQ(keys.keys(accounts, Field::name), "cremebrulee\n");
    EXPECT_EQ(keys.keys(accounts, Field::address), "httpsshopexample8443\n");  // origin only
    EXPECT_EQ(keys.keys(accounts + 2, Field::name), "");  // folds to nothing: no key
    // Unlike an internet account, a connector keeps the path of its address: "/path/Page" ends up
    // as "pathpage".
    EXPECT_EQ(keys.keys(state.firstConnectorAccountEntry(), Field::address), "httpspexamplepathpage\n");
}

TEST(ProVaultStateSearchKeys, ARebuildKeepsTheKeysOfUnchangedElementsAndRemakesTheOthers) {
    const ProVaultStateUnlocked first = ProVaultStateUnlocked::rebuild(searchKeysContent(), searchKeysSharedVaults());
    // Called for its effect: it makes the index of the first state. Without it the rebuild would
    // have no keys to take over and would leave them for first use.
    first.searchKeys();

    RawProVaultContent content = searchKeysContent();
    content.internetAccountList[0].name = QStringLiteral("Renamed");                            // name changed
    content.internetAccountList[1].urls = {QStringLiteral("https://other.example")};            // address changed
    content.internetAccountList[3].note = QStringLiteral("Now with a note");                    // note added
    // Must stay after the edits above, which use the original positions. From here on Gmail is at
    // index 2 and the Cyrillic account at index 1.
    std::swap(content.internetAccountList[1], content.internetAccountList[2]);                   // order changed
    content.internetAccountList.push_back(searchKeysAccount(8, QStringLiteral("New one"), {}, QStringLiteral("x")));
    content.secureCodeList[0].note.reset();                                                      // note removed
    content.connectorAccountList[0].url = QStringLiteral("https://q.example");
    content.folderList.push_back(FolderDTO{.id = QStringLiteral("9"), .name = QStringLiteral("Perso"),
                                           .parentID = QStringLiteral("0_0")});
    // The shared vaults are passed unchanged, so their elements are candidates for takeover, while
    // the edited ones need new keys. The helper then shows that neither kind holds outdated text.
    const ProVaultStateUnlocked second = ProVaultStateUnlocked::rebuild(content, searchKeysSharedVaults(), &first);
    EXPECT_TRUE(second.hasSearchKeys());  // made during the rebuild
    expectSearchKeysOfElements(second);

    // Elements removed or with identifiers given twice.
    RawProVaultContent third = content;
    // Removes the renamed account, so the accounts after it move up by one. Keys taken over by
    // position would now be wrong.
    third.internetAccountList.erase(third.internetAccountList.begin());
    // The front is now the Cyrillic account with id 4, and its copy gets another name on the next
    // line. Two elements then share one identifier, and each must still get the keys of its own
    // name, so a match by identifier alone is not enough.
    third.internetAccountList.push_back(third.internetAccountList.front());
    third.internetAccountList.back().name = QStringLiteral("Same id, other name");
    // An empty list of shared vaults also drops their folder and account, which the previous state
    // still had.
    const ProVaultStateUnlocked thirdState = ProVaultStateUnlocked::rebuild(third, {}, &second);
    expectSearchKeysOfElements(thirdState);
}

TEST(ProVaultStateSearchKeys, ARebuildAfterAStateWithoutKeysLeavesThemForFirstUse) {
    const ProVaultStateUnlocked first = ProVaultStateUnlocked::rebuild(searchKeysContent(), searchKeysSharedVaults());
    const ProVaultStateUnlocked second = ProVaultStateUnlocked::rebuild(searchKeysContent(), searchKeysSharedVaults(), &first);
    // The content is the same, but the first state was never asked for its keys. A rebuild does
    // not make them on its own, so the cost stays with the first search.
    EXPECT_FALSE(second.hasSearchKeys());
    expectSearchKeysOfElements(second);
}

// The state is const and shared, so making the index at first use has to work when several threads
// ask at once.
TEST(ProVaultStateSearchKeys, ThreadsReadingFirstGetTheSameKeys) {
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(searchKeysContent(), searchKeysSharedVaults());
    // Each thread writes to its own slot, and the vector has its full size before the first thread
    // starts, so the slots need no lock.
    std::vector<const SearchKeyIndex*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // t is captured by value, because the loop goes on changing it while the threads run.
    for (std::size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &state.searchKeys(); });
    // The slots may be read only after the threads have been joined. A std::thread destroyed while
    // still joinable would also end the program.
    for (auto& thread : threads) thread.join();
    // Compares addresses, not contents: the threads must get one and the same index object, and a
    // later call must still return it.
    for (const SearchKeyIndex* keys : seen) EXPECT_EQ(keys, &state.searchKeys());
}

}  // namespace
