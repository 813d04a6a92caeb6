#pragma once

// The result of one HTTP request made by the HTTP layer.

#include <QString>

#include <cstdint>

struct TessarynApiResponse {
    QString url;
    QString body;  // the reply body decoded as UTF-8
    int64_t statusCode = 0;
    QString reasonPhrase;

    // The body may hold anything the server sent: in this form the values of
    // secret keys are masked and it is cut to its first 500 characters.
    QString toString() const;
};
