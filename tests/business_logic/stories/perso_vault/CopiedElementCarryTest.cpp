// The three-way carry of an element's changes onto its copy: what the element
// changed since the copy was made becomes edits of the copy, unless the copy
// changed that field too, differently, or no edit can say it.

#include "business_logic/stories/perso_vault/CopiedElementCarry.h"

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Passed in as the date of each carry and move, and expected back unchanged in each edit, so a
// result stamped with the current time would not compare equal.
const DateTimeValue kCarryDate = DateTimeValue::fromMilliseconds(1'700'000'000'000);
// Differs from the ids of the elements below (3_4 to 3_7), so an edit addressed to the element
// instead of its copy fails the comparison.
const QString kCarryCopyId = QStringLiteral("1_1_7");

// The account before anyone changed it. Apart from the id, its fields equal those in
// carryAccountCreation(), so whatever a case alters here counts as a change made since the copy.
// Keep the two in step: a differing value would show up as a change in each account case.
InternetAccountState::Fields carryAccount() {
    return {.id = QStringLiteral("3_4"),
            .name = QStringLiteral("Mail"),
            .parentID = QStringLiteral("0_0"),
            .urls = {QStringLiteral("https://mail.example")},
            .login = QStringLiteral("me"),
            .password = QStringLiteral("old"),
            .note = QStringLiteral("n")};
}
// The common ancestor of the three-way comparison: the event that made the copy still holds the
// values of that moment. With "old" here, an element at "new" and a copy at "old" give an edit to
// "new", while a copy at "mine" is a conflict.
TessarynEvent carryAccountCreation() {
    return InternetAccountCreationEvent{
        kCarryCopyId,         QStringLiteral("Mail"), {QStringLiteral("https://mail.example")},
        QStringLiteral("me"), QStringLiteral("old"),  QStringLiteral("n"),
        std::nullopt,         QStringLiteral("0_0"),  kCarryDate};
}
// The unchanged partner account, matched field by field with carryConnectorCreation() for the same
// reason as the account pair.
ConnectorAccountState::Fields carryConnector() {
    return {.id = QStringLiteral("3_5"),
            .name = QStringLiteral("Shop"),
            .parentID = QStringLiteral("0_0"),
            .url = QStringLiteral("https://shop.example"),
            .userId = QStringLiteral("u"),
            .password = QStringLiteral("p"),
            .note = QStringLiteral("n")};
}
TessarynEvent carryConnectorCreation() {
    return ConnectorAccountCreationEvent{kCarryCopyId,
                                         QStringLiteral("Shop"),
                                         QStringLiteral("https://shop.example"),
                                         QStringLiteral("u"),
                                         QStringLiteral("p"),
                                         QStringLiteral("n"),
                                         QStringLiteral("0_0"),
                                         kCarryDate,
                                         {}};
}

// One row of the table: the element now, the event that created the copy, the copy now, and the
// expected edits. An empty list means the carry succeeded with nothing to do, whereas no list at
// all means it was refused. The states are held by base pointer so that accounts, codes and
// folders fit in one table.
struct CarryCase {
    const char* name;
    std::shared_ptr<const CredentialElementState> element;
    TessarynEvent copied;
    std::shared_ptr<const CredentialElementState> copy;
    // None: not carried.
    std::optional<std::vector<TessarynEvent>> edits;
};

// State is named by the caller and Fields is deduced from both arguments. The change must
// therefore already be a std::function: a bare lambda would make the deduction fail, which is why
// the helpers below take the two aliases.
template <class State, class Fields>
std::shared_ptr<const CredentialElementState> carryState(Fields fields, const std::function<void(Fields&)>& change) {
    // Fields came by value, so the change touches this row's own set. It has to run before the
    // move, which gives the fields away to a state that is const from then on.
    change(fields);
    return std::make_shared<const State>(std::move(fields));
}
using CarryAccountChange = std::function<void(InternetAccountState::Fields&)>;
using CarryConnectorChange = std::function<void(ConnectorAccountState::Fields&)>;
// Without an argument the default lambda does nothing and the result is the unchanged account.
// Rows can write their lambdas with auto& because the alias fixes the parameter type.
std::shared_ptr<const CredentialElementState> carriedAccount(const CarryAccountChange& change = [](auto&) {}) {
    return carryState<InternetAccountState>(carryAccount(), change);
}
std::shared_ptr<const CredentialElementState> carriedConnector(const CarryConnectorChange& change = [](auto&) {}) {
    return carryState<ConnectorAccountState>(carryConnector(), change);
}
// Both fields a case may vary are given outright. The code creation in the test has "1234" and no
// note, so carriedCode("1234", std::nullopt) is the unchanged state.
std::shared_ptr<const CredentialElementState> carriedCode(const QString& value, std::optional<QString> note) {
    return std::make_shared<const SecureCodeState>(SecureCodeState::Fields{.id = QStringLiteral("3_6"),
                                                                           .name = QStringLiteral("Door"),
                                                                           .parentID = QStringLiteral("0_0"),
                                                                           .code = value,
                                                                           .note = std::move(note)});
}
// A shared vault's root is a folder state with a flag. The flag makes no difference to carrying
// its name onto a plain copy, but it does prevent a move.
std::shared_ptr<const CredentialElementState> carriedFolder(const QString& name, bool sharedRoot = false) {
    return std::make_shared<const FolderState>(FolderState::Fields{
        .id = QStringLiteral("3_7"), .name = name, .parentID = QStringLiteral("0_0"), .isSharedVault = sharedRoot});
}

}  // namespace

// Each field is judged by comparing the creation, the element and the copy. A field changed in the
// element alone becomes an edit, one changed in the copy alone is left as it is, and equal changes
// need nothing. A single field that conflicts or has no edit refuses the whole carry.
TEST(CopiedElementCarryTest, WhatTheElementChangedReachesACopyThatDidNot) {
    // The value is captured by copy because the inner lambda outlives this call, and a captured
    // reference to the parameter would dangle.
    const auto password = [](const QString& value) { return [value](auto& f) { f.password = value; }; };
    // Created without a note, so the note "n" on the element in the code row is an addition made
    // since, and the edit must set it.
    const TessarynEvent codeCreation = SecureCodeCreationEvent{
        kCarryCopyId, QStringLiteral("Door"), QStringLiteral("1234"), QStringLiteral("0_0"), std::nullopt};
    const TessarynEvent folderCreation =
        FolderCreationEvent{kCarryCopyId, QStringLiteral("Home"), QStringLiteral("0_0")};
    // Edits are compared in order as well as by content. The last two rows show that the element,
    // the creation and the copy must all be of one kind: a code's creation between two accounts,
    // or an account as the copy of a code, gives no result.
    const std::vector<CarryCase> cases{
        {"nothing changed", carriedAccount(), carryAccountCreation(), carriedAccount(), std::vector<TessarynEvent>{}},
        {"the element's password", carriedAccount(password("new")), carryAccountCreation(), carriedAccount(),
         std::vector<TessarynEvent>{InternetAccountPasswordEditionEvent{kCarryCopyId, "new", kCarryDate}}},
        {"only the copy's password", carriedAccount(), carryAccountCreation(), carriedAccount(password("mine")),
         std::vector<TessarynEvent>{}},
        {"both to the same password", carriedAccount(password("new")), carryAccountCreation(),
         carriedAccount(password("new")), std::vector<TessarynEvent>{}},
        {"both, differently", carriedAccount(password("new")), carryAccountCreation(), carriedAccount(password("mine")),
         std::nullopt},
        {"the element's name, login, addresses and note; the copy's password", carriedAccount([](auto& f) {
             // Four fields change in the element and the password changes in the copy. No field
             // changed on both sides, so the four edits are expected and "mine" stays. Clearing
             // counts as a change too: the emptied addresses and the removed note each get an edit
             // carrying the empty value.
             f.name = "Post";
             f.login = "you";
             f.urls = {};
             f.note = std::nullopt;
         }),
         carryAccountCreation(), carriedAccount(password("mine")),
         std::vector<TessarynEvent>{InternetAccountNameEditionEvent{kCarryCopyId, "Post", kCarryDate},
                                    InternetAccountLoginEditionEvent{kCarryCopyId, "you", kCarryDate},
                                    InternetAccountUrlsEditionEvent{kCarryCopyId, {}, kCarryDate},
                                    InternetAccountNoteEditionEvent{kCarryCopyId, std::nullopt, kCarryDate}}},
        {"a creation's empty address is no change", carriedAccount([](auto& f) { f.urls = {}; }),
         InternetAccountCreationEvent{kCarryCopyId,
                                      QStringLiteral("Mail"),
                                      {QStringLiteral("https://")},
                                      QStringLiteral("me"),
                                      QStringLiteral("old"),
                                      QStringLiteral("n"),
                                      std::nullopt,
                                      QStringLiteral("0_0"),
                                      kCarryDate},
         carriedAccount([](auto& f) { f.urls = {}; }), std::vector<TessarynEvent>{}},
        {"a code's value and note", carriedCode("9876", QStringLiteral("n")), codeCreation,
         carriedCode("1234", std::nullopt),
         std::vector<TessarynEvent>{SecureCodeCodeEditionEvent{kCarryCopyId, "9876", kCarryDate},
                                    SecureCodeNoteEditionEvent{kCarryCopyId, QStringLiteral("n"), kCarryDate}}},
        {"a partner account's name", carriedConnector([](auto& f) { f.name = "Store"; }), carryConnectorCreation(),
         carriedConnector(),
         std::vector<TessarynEvent>{ConnectorAccountNameEditionEvent{kCarryCopyId, "Store", kCarryDate}}},
        {"a partner account's password: no edit says it", carriedConnector([](auto& f) { f.password = "q"; }),
         carryConnectorCreation(), carriedConnector(), std::nullopt},
        {"a partner account's note cleared: no edit says it", carriedConnector([](auto& f) { f.note = std::nullopt; }),
         carryConnectorCreation(), carriedConnector(), std::nullopt},
        {"a folder's name", carriedFolder("House"), folderCreation, carriedFolder("Home"),
         std::vector<TessarynEvent>{FolderEditionEvent{kCarryCopyId, "House", kCarryDate}}},
        {"a shared vault's root's name onto its copy", carriedFolder("House", true), folderCreation,
         carriedFolder("Home"), std::vector<TessarynEvent>{FolderEditionEvent{kCarryCopyId, "House", kCarryDate}}},
        {"kinds that do not match", carriedAccount(), codeCreation, carriedAccount(), std::nullopt},
        {"a copy of another kind", carriedCode("1234", std::nullopt), codeCreation, carriedAccount(), std::nullopt},
    };
    // Expectations do not stop the loop, so the trace carries the row's name to tell which one
    // failed.
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copycarry::contentEdits(*c.element, c.copied, *c.copy, kCarryCopyId, kCarryDate), c.edits);
    }
}

// The state passed to moveOf decides the type of the move event. The id, the destination and the
// date in the result are those given as arguments, not the element's own id or parent.
TEST(CopiedElementCarryTest, ACopyMovesAsItsKindDoesAndAnElementIsTakenFromItsCreation) {
    // The expected event is wrapped in an optional so that an empty result fails the comparison
    // instead of being dereferenced.
    EXPECT_EQ(copycarry::moveOf(*carriedAccount(), kCarryCopyId, "1_1_2", kCarryDate),
              std::optional<TessarynEvent>(InternetAccountMoveEvent{kCarryCopyId, "1_1_2", kCarryDate}));
    EXPECT_EQ(copycarry::moveOf(*carriedCode("1", std::nullopt), kCarryCopyId, "1_1_2", kCarryDate),
              std::optional<TessarynEvent>(SecureCodeMoveEvent{kCarryCopyId, "1_1_2", kCarryDate}));
    EXPECT_EQ(copycarry::moveOf(*carriedConnector(), kCarryCopyId, "1_1_2", kCarryDate),
              std::optional<TessarynEvent>(ConnectorAccountMoveEvent{kCarryCopyId, "1_1_2", kCarryDate}));
    EXPECT_EQ(copycarry::moveOf(*carriedFolder("F"), kCarryCopyId, "1_1_2", kCarryDate),
              std::optional<TessarynEvent>(FolderMoveEvent{kCarryCopyId, "1_1_2", kCarryDate}));
    // The same folder without the flag moves in the check above, so the flag alone makes the
    // difference.
    EXPECT_FALSE(copycarry::moveOf(*carriedFolder("F", true), kCarryCopyId, "1_1_2", kCarryDate))
        << "a shared vault's root";

    // createdId and createdParent read the event, not a state. They are tried on two kinds of
    // creation, whose id and parent sit at different positions.
    EXPECT_EQ(copycarry::createdId(carryAccountCreation()), kCarryCopyId);
    EXPECT_EQ(copycarry::createdParent(carryConnectorCreation()), QStringLiteral("0_0"));
    // An event that creates nothing gives no value. The deletion below names an element, yet it
    // yields no parent either.
    EXPECT_FALSE(copycarry::createdId(TessarynEvent(SharedVaultNameEditionEvent{"x"})));
    EXPECT_FALSE(copycarry::createdParent(TessarynEvent(FolderDeletionEvent{kCarryCopyId})));
}
