#pragma once

// For the tests that start the real program: the environment of its private
// directories, and the daily logs it wrote under its data home
// (XDG_DATA_HOME), read back whole, in name order, whose lines the tests wait
// for and check.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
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

// The environment of a started program with private directories under root
// (root/run, root/data, root/config, root/cache, made by the test), drawn
// offscreen and in the C locale.
inline QProcessEnvironment privateProgramEnvironment(const QString& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir directory(root);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), directory.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), directory.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // The list of languages wins over the locale for the texts' language.
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

}  // namespace programtest
