#pragma once

// What the Pro server learns in clear about a shared vault's items, beside the
// encrypted content: identifiers, names, logins, and the scheme and host of
// each address. No password, code, note, key, account data, history, folder,
// parent, nor any other part of an address.

#include "business_logic/services/foundation/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SharedAccountPublicDetails {
    QString id;
    QStringList urls; // scheme "://" host only
    QString name;
    std::optional<QString> login;

    // {"id", "urls", "name", "login"}; "login" null when absent.
    Json toMap() const;
    bool operator==(const SharedAccountPublicDetails&) const = default;
};

struct SharedCodePublicDetails {
    QString id;
    QString name;

    // {"id", "name"}
    Json toMap() const;
    bool operator==(const SharedCodePublicDetails&) const = default;
};

struct SharedVaultContentDetails {
    std::vector<SharedAccountPublicDetails> accounts;
    std::vector<SharedCodePublicDetails> codes;

    // {"accounts": [...], "codes": [...]}
    Json toMap() const;
    bool operator==(const SharedVaultContentDetails&) const = default;
};

// The form of an address the server may see: scheme "://" host, as the
// tolerant URL parser reads it. An address in which no host is found gives
// "https://" alone, so that a text such as "name:secret@host" (read as the
// scheme "name") never reaches the server.
QString serverViewUrl(const QString& url);
