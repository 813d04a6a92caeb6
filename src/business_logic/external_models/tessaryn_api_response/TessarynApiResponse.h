#pragma once

// The result of one HTTP request made by the HTTP layer.

#include <QString>
#include <QStringList>

#include <cstdint>

struct TessarynApiResponse {
    QString url;
    QString body;  // the reply body decoded as UTF-8
    int64_t statusCode = 0;
    QString reasonPhrase;  // with the request's secret values masked
    // The secret values of the request this answers (secretValuesOf): the
    // answer may quote them, so no text made from it may show them.
    QStringList requestSecrets;

    // A text taken from the answer (its body, a message in it), as a log
    // line, a report or the user may be shown it: the request's secret values
    // masked wherever they show.
    QString masked(const QString& textOfAnswer) const;

    // The body may hold anything the server sent: in this form the values of
    // secret keys and the request's secret values are masked and it is cut
    // to its first 500 characters.
    QString toString() const;
};
