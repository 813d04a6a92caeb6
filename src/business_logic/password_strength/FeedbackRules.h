#pragma once

// The rules that turn a score and the chosen match sequence into feedback.
// The texts come with each call.

#include "business_logic/password_strength/Feedback.h"
#include "business_logic/password_strength/FeedbackTranslation.h"
#include "business_logic/password_strength/Match.h"

#include <optional>
#include <vector>

class FeedbackRules {
public:
    static Feedback getFeedback(int score, const std::vector<PasswordMatch>& sequence, const FeedbackTranslation& texts,
                                bool requireSpecialCharacters);

    // Warning (nullopt when the rule gives none) and suggestions for one match.
    struct MatchFeedback {
        std::optional<QString> warning;
        QStringList suggestions;
    };
    static MatchFeedback getMatchFeedback(const PasswordMatch& match, bool isSoleMatch, const FeedbackTranslation& texts,
                                          bool requireSpecialCharacters);
    static MatchFeedback getDictionaryMatchFeedback(const PasswordMatch& match, bool isSoleMatch,
                                                    const FeedbackTranslation& texts);
    static Feedback defaultFeedback(const FeedbackTranslation& texts, bool requireSpecialCharacters);
};
