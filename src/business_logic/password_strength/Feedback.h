#pragma once

// The strength estimator's advice on a password: one warning (empty when there
// is nothing to warn about) and suggestions in order.

#include <QString>
#include <QStringList>

struct Feedback {
    QString warning;
    QStringList suggestions;

    friend bool operator==(const Feedback&, const Feedback&) = default;
};
