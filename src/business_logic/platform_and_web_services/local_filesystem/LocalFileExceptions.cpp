/*
 * Sorts write errors by number into refusals of the machine and other failures.
 */
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"

#include <cerrno>

bool isStorageRefusal(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
        return true;
    default:
        return false;
    }
}

void throwWriteFailure(const QString& operation, const QString& fileName, int error) {
    // The operation is left out here: ENOSPC reads "cannot write" whatever the operation, while
    // EIO names it.
    if (isStorageRefusal(error)) throw StorageWriteException(fileName, systemErrorText(error));
    throw LocalFileException(operation, fileName, systemErrorText(error));
}
