#pragma once

// A personal vault's encrypted data file "v6-vault<index>.DATA.txt". One FIFO
// lock for every index; the file is read and written in a worker thread (the
// UI thread never waits on its input and output), each write atomic.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class AsyncLock;

class PersoVaultPersistor {
public:
    // "vault<index>.DATA.txt" (the name given to TessarynFiles::getFile).
    static QString fileName(int64_t index);

    // The file's text, or none when there is no file (no file is created).
    static QCoro::Task<std::optional<QString>> read(int64_t index);
    // Replaces the file with text; completes once it is on disk.
    static QCoro::Task<> write(int64_t index, QString text);
    // The same for the text's UTF-8 bytes.
    static QCoro::Task<> writeBytes(int64_t index, QByteArray bytes);

    static AsyncLock& lock();
};
