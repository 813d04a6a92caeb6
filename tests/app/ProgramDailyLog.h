#pragma once

// The daily logs a started program wrote under its data home (XDG_DATA_HOME),
// read back whole, in name order: the program tests wait for and check lines
// of them.

#include <QDir>
#include <QFile>
#include <QString>

namespace programtest {

inline QString dailyLogUnder(const QString& dataHome) {
    const QDir directory(dataHome + QStringLiteral("/Tessaryn/Tessaryn"));
    QString text;
    for (const QString& name : directory.entryList({QStringLiteral("v6-local-*.log")}, QDir::Files, QDir::Name)) {
        QFile file(directory.filePath(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

}  // namespace programtest
