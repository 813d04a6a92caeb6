/*
 * Completes the rating request at once, without suspending or calling anything.
 */
#include "business_logic/stories/app_stories/app_rating/AppRating.h"

QCoro::Task<> AppRating::storyRequestReviewOnce() { co_return; }
