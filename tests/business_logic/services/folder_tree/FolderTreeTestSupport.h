/*
 * The builder functions turn short UTF-8 literals into shared, immutable states, with "0_0" as the
 * parent ID wherever a test names none. A test puts these states into the lists of a Vault, calls
 * build() to run the real tree builder over them, and passes the result to describe(). Comparing
 * one string then checks nesting, order and cyclic marks together.
 */
#pragma once

// Small builders of display states and a compact text of a folder tree for the
// folder tree and search tests.

#include "business_logic/services/folder_tree/FolderTree.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace foldertreetest {

inline FolderStatePtr folder(const char* id, const char* name, const char* parent = "0_0", bool isSharedVault = false) {
    return std::make_shared<const FolderState>(FolderState::Fields{
        .id = QString::fromUtf8(id), .name = QString::fromUtf8(name), .parentID = QString::fromUtf8(parent),
        .isSharedVault = isSharedVault});
}

// An aggregate, so that a test can name just the fields it cares about; only id and name lack a
// default. The pointers are borrowed until account() converts them to QString.
struct AccountFields {
    const char* id;
    const char* name;
    const char* parent = "0_0";
    QStringList urls = {};
    const char* login = "";
    const char* password = "";
    std::optional<QString> note = std::nullopt;
    std::optional<TotpUrlDescriptor> totp = std::nullopt;
    std::optional<AggStrength> strength = std::nullopt;
};

inline InternetAccountStatePtr account(const AccountFields& s) {
    // Only the aggregated strength comes from the test; the other two parts are filled with 0 and
    // unknown. With no strength given, the state carries nullopt and not a zero value.
    std::optional<DetailedStrength> strength;
    if (s.strength) strength = DetailedStrength{*s.strength, 0, EntropicStrength::unknown};
    return std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        .id = QString::fromUtf8(s.id),
        .name = QString::fromUtf8(s.name),
        .parentID = QString::fromUtf8(s.parent),
        .urls = s.urls,
        .login = QString::fromUtf8(s.login),
        .password = QString::fromUtf8(s.password),
        .note = s.note,
        .totp = s.totp,
        .strength = strength,
    });
}

// The secret code is 1234 for each state built here, so tests must tell such states apart by ID,
// name, parent or note.
inline SecureCodeStatePtr code(const char* id, const char* name, const char* parent = "0_0",
                               std::optional<QString> note = std::nullopt) {
    return std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
        .id = QString::fromUtf8(id), .name = QString::fromUtf8(name), .parentID = QString::fromUtf8(parent),
        .code = QStringLiteral("1234"), .note = std::move(note)});
}

// User ID and password are fixed to "u1" and "p"; a test that depends on those values cannot vary
// them here.
inline ConnectorAccountStatePtr connector(const char* id, const char* name, const char* parent = "0_0",
                                          const char* url = "https://partner.example",
                                          std::optional<QString> note = std::nullopt) {
    return std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
        .id = QString::fromUtf8(id), .name = QString::fromUtf8(name), .parentID = QString::fromUtf8(parent),
        .url = QString::fromUtf8(url), .userId = QStringLiteral("u1"), .password = QStringLiteral("p"),
        .note = std::move(note)});
}

// The lists a tree is built from, kept alive for the build.
struct Vault {
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> accounts;
    std::vector<SecureCodeStatePtr> codes;
    std::vector<ConnectorAccountStatePtr> connectors;

    std::unique_ptr<FolderTree> build(const CredentialFilter& filter = CredentialFilter::none()) const {
        // The designators have to follow the order in which FolderTreeSources declares its
        // members, as C++20 requires.
        return buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = connectors,
                                                         .filter = filter,
                                                         .folders = folders,
                                                         .internetAccounts = accounts,
                                                         .secureCodes = codes});
    }
};

// "[cred, cred] Folder{[cred] Sub{}} Other{}": a node's credential names, then
// each sub-folder's name with its own text in braces ("!" after a cyclic one).
inline QString describe(const FolderTree& node) {
    // A node doesn't write its own name, only its parent does, so the root's name is absent.
    // Credentials A and B beside a folder Work with credential C give "[A, B] Work{[C]}", and an
    // empty root gives "". Order is kept as the node returns it. Names are not escaped, so avoid
    // brackets and braces in test names.
    QStringList parts;
    QStringList names;
    for (const auto& c : node.credentials()) names.append(c->name());
    if (!names.isEmpty()) parts.append(u'[' + names.join(QStringLiteral(", ")) + u']');
    // A cyclic sub-folder is marked but still descended into, so the recursion ends only if the
    // built tree is finite.
    for (const auto& sub : node.subFolders())
        parts.append(sub->name() + (sub->isCyclic() ? QStringLiteral("!") : QString()) + u'{' + describe(*sub) + u'}');
    return parts.join(u' ');
}

}  // namespace foldertreetest
