// The replay numbers ids ahead, skips edits a later edit of the same kind and
// id overwrites, and walks long stored logs with several cursors. Checked here
// against a plain replay (each event applied by scanning whole lists) on a
// generated vault: few ids, so that many elements share one, edits reach
// deleted and re-created elements and most edits are overwritten; sparse
// stored indexes and a queue; shared vaults, one of them placed in a folder;
// IBAN events in shared vaults' logs, refused.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/RefusedEventReports.h"

#include "business_logic/business_state/PersoVaultStateLines.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

// Shared by the generated events that carry a date, so dates cannot tell two edits apart and the
// position in the log has to decide which one wins.
const DateTimeValue kPlainReplayDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);

// An element of any list, as the plain replay keeps it.
struct PlainElement {
    // In the form the state uses: "1_4" from the vault's own log, "1_80/2_4" from the log of
    // shared vault 1_80.
    QString id;
    QString name;
    // Same form as id. The folder named need not exist.
    QString parent;
    // The code, the login, the connector's address or the BIC.
    QString value;
    QString password;
    std::optional<QString> note;
    // For a connector this holds one entry, its login, which lines() prints after the address.
    QStringList urls;
    // Set by addRoot alone; makes lines() append "|shared vault".
    bool sharedVaultRoot = false;
};

// The plain replay of the kinds the generator writes, and the generator.
class PlainReplay {
public:
    // Kept in creation order, which the final comparison checks. Folders, connectors and IBANs may
    // hold several elements with one id; for codes and accounts a creation first removes the
    // earlier one.
    std::vector<PlainElement> folders, codes, accounts, connectors, ibans;
    // The refused events: shared vault id, position in its log.
    std::vector<std::pair<QString, qulonglong>> refused;

    // A fixed seed gives the same logs on each run, so a failure can be reproduced from the seed
    // in the trace.
    explicit PlainReplay(unsigned seed) : m_random(seed) {}

    // Appends `count` random events of a log to `events` (the log from its
    // start), applying each. prefix: the shared vault's id, or empty for the
    // vault's own log.
    void generate(std::vector<TessarynEvent>& events, int count, const QString& prefix) {
        // Each pass draws its fields before choosing the kind, and the number of draws varies.
        // Adding, removing or reordering a draw therefore changes the rest of the generated logs.
        for (int n = 0; n < count; ++n) {
            // Ten ids per log, 1_0 to 1_9 or, in a shared vault, 2_0 to 2_9. With 25 kinds, 9000
            // events give about 36 for each pair of kind and id, hence the many overwritten edits.
            const QString id = QStringLiteral("%1_%2").arg(prefix.isEmpty() ? 1 : 2).arg(m_random() % 10);
            // One draw in four gives the top level, "0_0". The others name one of the ten ids,
            // whether or not such a folder exists at that point.
            const QString parent = m_random() % 4 == 0 ? QStringLiteral("0_0")
                                                       : QStringLiteral("%1_%2").arg(prefix.isEmpty() ? 1 : 2).arg(m_random() % 10);
            // Numbered by position in the log, so a surviving text tells which event it came from.
            // The queue is a separate vector and starts again at "t0".
            const QString text = QStringLiteral("t%1").arg(events.size());
            const std::optional<QString> note =
                m_random() % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("n%1").arg(events.size()));
            // The events carry the bare id and parent, while the plain lists hold the prefixed
            // forms, because the real replay has to add the prefix itself.
            const QString sid = stateId(prefix, id);
            const QString sparent = stateId(prefix, parent);
            // Taken before the event is appended, so it is that event's own index in the log.
            const auto position = static_cast<qulonglong>(events.size());
            // Changes each element sharing the id, duplicates included. With no match nothing
            // happens, which is how an edit of a deleted element is dropped.
            const auto all = [&sid](std::vector<PlainElement>& list, auto&& change) {
                for (PlainElement& e : list)
                    if (e.id == sid) change(e);
            };
            const auto removeAll = [&sid](std::vector<PlainElement>& list) {
                std::erase_if(list, [&sid](const PlainElement& e) { return e.id == sid; });
            };
            // Gives 0 to 24; the default label stands for 24.
            switch (m_random() % 25) {
                case 0:
                    events.push_back(SecureCodeCreationEvent{id, text, text + "c", parent, note});
                    // A code created under an id in use replaces the earlier one and goes last:
                    // creating 1_2 in [1_2, 1_5] gives [1_5, 1_2].
                    removeAll(codes);
                    codes.push_back({.id = sid, .name = text, .parent = sparent, .value = text + "c", .note = note});
                    break;
                case 1:
                    events.push_back(SecureCodeNameEditionEvent{id, text, kPlainReplayDate});
                    all(codes, [&](PlainElement& e) { e.name = text; });
                    break;
                case 2:
                    events.push_back(SecureCodeCodeEditionEvent{id, text, kPlainReplayDate});
                    all(codes, [&](PlainElement& e) { e.value = text; });
                    break;
                case 3:
                    events.push_back(SecureCodeMoveEvent{id, parent, kPlainReplayDate});
                    all(codes, [&](PlainElement& e) { e.parent = sparent; });
                    break;
                case 4:
                    events.push_back(SecureCodeDeletionEvent{id});
                    removeAll(codes);
                    break;
                case 5:
                    events.push_back(InternetAccountCreationEvent{id, text, {"https://", text}, text + "l", text + "p",
                                                                  note, std::nullopt, parent, kPlainReplayDate});
                    removeAll(accounts);
                    accounts.push_back({.id = sid, .name = text, .parent = sparent, .value = text + "l",
                                        .password = text + "p", .note = note, .urls = {text}});
                    break;
                case 6:
                    events.push_back(InternetAccountNameEditionEvent{id, text, kPlainReplayDate});
                    all(accounts, [&](PlainElement& e) { e.name = text; });
                    break;
                case 7:
                    events.push_back(InternetAccountPasswordEditionEvent{id, text, kPlainReplayDate});
                    all(accounts, [&](PlainElement& e) { e.password = text; });
                    break;
                case 8:
                    events.push_back(InternetAccountUrlsEditionEvent{id, {text, "https://"}, kPlainReplayDate});
                    all(accounts, [&](PlainElement& e) { e.urls = {text}; });
                    break;
                case 9:
                    // Without a note, the note is cleared.
                    events.push_back(InternetAccountNoteEditionEvent{id, note, kPlainReplayDate});
                    all(accounts, [&](PlainElement& e) { e.note = note; });
                    break;
                case 10:
                    events.push_back(InternetAccountMoveEvent{id, parent, kPlainReplayDate});
                    all(accounts, [&](PlainElement& e) { e.parent = sparent; });
                    break;
                case 11:
                    events.push_back(InternetAccountDeletionEvent{id});
                    removeAll(accounts);
                    break;
                case 12:
                    events.push_back(ConnectorAccountCreationEvent{id, text, text + "u", text + "l", text + "p", note,
                                                                   parent, kPlainReplayDate, {}});
                    // No removal first, unlike codes and accounts: a second creation with the same
                    // id adds a second connector. Later edits reach both, and a deletion removes
                    // both.
                    connectors.push_back({.id = sid, .name = text, .parent = sparent, .value = text + "u",
                                          .password = text + "p", .note = note, .urls = {text + "l"}});
                    break;
                case 13:
                    events.push_back(ConnectorAccountNameEditionEvent{id, text, kPlainReplayDate});
                    all(connectors, [&](PlainElement& e) { e.name = text; });
                    break;
                case 14:
                    // Without a note, the note stays.
                    events.push_back(ConnectorAccountNoteEditionEvent{id, note, kPlainReplayDate});
                    if (note) all(connectors, [&](PlainElement& e) { e.note = note; });
                    break;
                case 15:
                    events.push_back(ConnectorAccountMoveEvent{id, parent, kPlainReplayDate});
                    all(connectors, [&](PlainElement& e) { e.parent = sparent; });
                    break;
                case 16:
                    events.push_back(ConnectorAccountDeletionEvent{id});
                    removeAll(connectors);
                    break;
                case 17:
                    events.push_back(FolderCreationEvent{id, text, parent});
                    // As with connectors, a repeated id adds another folder instead of replacing
                    // the first.
                    folders.push_back({.id = sid, .name = text, .parent = sparent});
                    break;
                case 18:
                    events.push_back(FolderEditionEvent{id, text, kPlainReplayDate});
                    all(folders, [&](PlainElement& e) { e.name = text; });
                    break;
                case 19:
                    events.push_back(FolderMoveEvent{id, parent, kPlainReplayDate});
                    all(folders, [&](PlainElement& e) { e.parent = sparent; });
                    break;
                case 20:
                    events.push_back(FolderDeletionEvent{id});
                    removeAll(folders);
                    break;
                case 21:
                    events.push_back(IbanCreationEvent{id, text, "FR76", "BIC", "Ann"});
                    // The event is already in the log, so the real replay meets it too and later
                    // positions stay aligned. The break leaves the switch before the plain list is
                    // touched.
                    if (refuseInShared(prefix, position)) break;
                    // The bare id is right here: this point is reached for the vault's own log
                    // alone, where sid equals id.
                    ibans.push_back({.id = id, .name = text, .value = "BIC"});
                    break;
                case 22:
                    events.push_back(IbanTitleEditionEvent{id, text, kPlainReplayDate});
                    if (refuseInShared(prefix, position)) break;
                    all(ibans, [&](PlainElement& e) { e.name = text; });
                    break;
                case 23:
                    events.push_back(IbanBicEditionEvent{id, text, kPlainReplayDate});
                    if (refuseInShared(prefix, position)) break;
                    all(ibans, [&](PlainElement& e) { e.value = text; });
                    break;
                default:
                    events.push_back(IbanDeletionEvent{id});
                    if (refuseInShared(prefix, position)) break;
                    removeAll(ibans);
                    break;
            }
        }
    }

    // The shared vault's root folder, after its log's folders.
    void addRoot(const QString& sharedVaultId, const QString& name, const QString& parent) {
        // Has the id that stateId gives to parent "0_0" of that log, so the vault's top-level
        // elements have this folder as parent. Its own parent belongs to the enclosing vault and
        // takes no prefix.
        folders.push_back({.id = sharedVaultId + "/0_0", .name = name, .parent = parent, .sharedVaultRoot = true});
    }

    // The lines of the state, shared vaults and parent map aside.
    QStringList lines() const {
        // The lists follow the order of persoStateLines. Cards, devices and contacts are left out
        // because the generator writes none. "FR76" and "Ann" are constants since no generated
        // event edits an IBAN's number or holder.
        QStringList out;
        for (const PlainElement& e : ibans) out << QStringList{"iban", e.id, e.name, "FR76", e.value, "Ann"}.join(u'|');
        for (const PlainElement& e : folders)
            out << QStringList{"folder", e.id, e.name, e.parent}.join(u'|') +
                       (e.sharedVaultRoot ? QStringLiteral("|shared vault") : QString());
        for (const PlainElement& e : codes)
            out << QStringList{"code", e.id, e.name, e.parent, e.value, persoStateLineOf(e.note)}.join(u'|');
        // The last "-" is the one-time password secret, which the creation events leave out. No
        // "rated" follows, so an account whose strength is set would fail the comparison.
        for (const PlainElement& e : accounts)
            out << QStringList{"account", e.id, e.name, e.parent, u'[' + e.urls.join(u',') + u']', e.value, e.password,
                               persoStateLineOf(e.note), "-"}
                       .join(u'|');
        // "data:0" because the creation events carry empty account data.
        for (const PlainElement& e : connectors)
            out << QStringList{"connector", e.id, e.name, e.parent, e.value, e.urls.value(0), e.password,
                               persoStateLineOf(e.note), "data:0"}
                       .join(u'|');
        return out;
    }

private:
    static QString stateId(const QString& prefix, const QString& id) {
        return prefix.isEmpty() ? id : prefix + u'/' + id;
    }
    // Notes the event as refused and returns true for a shared vault's log; the caller must then
    // leave its lists alone. An empty prefix means the vault's own log, where IBANs are accepted.
    bool refuseInShared(const QString& prefix, qulonglong position) {
        if (prefix.isEmpty()) return false;
        refused.emplace_back(prefix, position);
        return true;
    }

    // One generator serves the own log, the queue and the shared logs in turn, so the order of the
    // generate calls is part of the test data.
    std::mt19937 m_random;
};

// PlainReplay applies each event as it writes it; the same logs then go through initWithEvents,
// and the two results are compared as text. The refusals are compared as well, by shared vault and
// position.
TEST(PersoVaultStateReplay, MatchesAPlainReplay) {
    for (const unsigned seed : {7u, 20240305u}) {
        SCOPED_TRACE(seed);
        PlainReplay plain(seed);
        // Separate from the generator inside plain, so drawing index gaps does not alter the
        // events.
        std::mt19937 random(seed);

        // The vault's own log: three shared vaults, the second placed in a
        // folder, then random events; stored under sparse indexes (long
        // enough to be walked by several cursors), then a queue.
        std::vector<TessarynEvent> own{SharedVaultCreationEvent{"1_80", "srv-0", "key"},
                                       SharedVaultCreationEvent{"1_81", "srv-1", "key"},
                                       SharedVaultCreationEvent{"1_82", "srv-2", "key"},
                                       SharedVaultMoveToFolder{"1_81", "1_3"}};
        // Appends after the four events above, so the generated texts start at "t4". PlainReplay
        // does not model those four; their effect is added by hand below through addRoot and the
        // expected lines.
        plain.generate(own, 9000, {});
        EventList stored;
        int64_t index = -40;
        for (std::size_t i = 0; i < own.size(); ++i) {
            // Steps of 1 to 5 leave gaps but keep the indexes strictly increasing, the first
            // between -39 and -35. Each entry therefore belongs at the end, as the hint says, and
            // the map's order is the log's order.
            index += 1 + static_cast<int64_t>(random() % 5);
            stored.emplace_hint(stored.end(), index, own[i]);
        }
        std::vector<TessarynEvent> queue;
        // Continues on the same plain lists, so queued edits and deletions also reach elements
        // created in the stored part.
        plain.generate(queue, 300, {});

        std::vector<std::pair<QString, std::vector<TessarynEvent>>> sharedLogs;
        // names and places are parallel to the ids 1_80, 1_81 and 1_82. "..." is the name expected
        // of a shared vault whose log gives none, and "1_3" repeats the move event above.
        const QStringList names{"Team 0", "...", "Team 2"};
        const QStringList places{"0_0", "1_3", "0_0"};
        for (int s = 0; s < 3; ++s) {
            const QString id = QStringLiteral("1_8%1").arg(s);
            std::vector<TessarynEvent> log;
            // Shifts the positions of the events that follow by one in the first and third logs,
            // while the second starts with a generated event.
            if (names[s] != "...") log.push_back(SharedVaultNameEditionEvent{names[s]});
            plain.generate(log, 2000, id);
            // Must come before the next vault's log is generated: the expected order is each
            // vault's folders followed by its root.
            plain.addRoot(id, names[s], places[s]);
            sharedLogs.emplace_back(id, std::move(log));
        }

        // Taken once the own log, the queue and the three shared logs have been applied; elements
        // of the own log come first in each list, then those of the shared vaults in turn.
        QStringList expected = plain.lines();
        for (int s = 0; s < 3; ++s)
            expected << QStringLiteral("shared vault|1_8%1|%2|[]").arg(s).arg(names[s]);
        expected << QStringLiteral("placed|1_81|1_3");

        // Declared before the replay so that the refusals it reports are recorded; a new one for
        // each seed keeps the two runs apart.
        ScopedRecordingReporter reporter;
        RefusedEventReports reports;
        SharedVaultEventLogs logs;
        for (const auto& [id, events] : sharedLogs) logs.set(id, EventLogView(events));
        // One call replays the stored events, the queue and the shared logs. The containers behind
        // the views are declared earlier in this scope and outlive them.
        const auto state = PersoVaultStateUnlocked::initWithEvents(EventLogView(stored, queue), logs, reports);
        EXPECT_EQ(persoStateLines(*state), expected);

        std::vector<std::pair<QString, qulonglong>> refused;
        // Rebuilds (shared vault id, position) pairs from the hints, in the order reported.
        // Comparing the vectors thus also requires refusals to arrive vault by vault, in log
        // order.
        for (const RecordingErrorReporter::Report& report : reporter->reports) {
            EXPECT_EQ(report.message, QStringLiteral("Iban cannot be shared"));
            refused.emplace_back(report.hints.value("sharedVaultId").toString(),
                                 report.hints.value("position").toULongLong());
        }
        // Guards the next comparison, which would also hold between two empty lists if no IBAN
        // event had been generated in a shared log.
        EXPECT_FALSE(plain.refused.empty());
        EXPECT_EQ(refused, plain.refused);
    }
}

}  // namespace
