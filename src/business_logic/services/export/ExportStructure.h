#pragma once

// One exported row, built by the vault engines and sorted and encoded by the
// export story. Every text is present (empty when there is nothing). The
// password and the one-time key are secrets: the text form hides them.

#include <QString>
#include <QStringList>

struct ExportStructure {
    QString name;
    // Addresses; empty for secure codes.
    QStringList urls;
    // Login; empty for secure codes.
    QString username;
    // Password, or the code of a secure code.
    QString password;
    QString note;
    // Folder path (generatePath).
    QString folder;
    // The one-time key as an "otpauth://totp/" address, or empty.
    QString totp;

    bool operator==(const ExportStructure&) const = default;
    // "ExportStructure(name: ..., urls: [...], username: ..., password: ***,
    // note: ***, folder: ..., totp: ***)".
    QString toString() const;
};
