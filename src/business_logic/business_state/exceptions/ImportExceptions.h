#pragma once

// Imported files that cannot be read.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(CSVEmptyException, UserException);
TESSARYN_PLAIN_EXCEPTION(NotKeepassFileException, UserException);

class CSVWrongFormatException final : public ProgrammingError {
public:
    explicit CSVWrongFormatException(ExceptionCause cause)
        : ProgrammingError(QStringLiteral("CSVWrongFormatException ") + cause.toString(), cause) {}
};
