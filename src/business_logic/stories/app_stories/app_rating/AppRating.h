#pragma once

// The request for an application rating: there is no store review on this
// platform.

#include <QCoroTask>

class AppRating {
public:
    // Completes at once and does nothing.
    static QCoro::Task<> storyRequestReviewOnce();
};
