/*
 * Splits a text into blank-separated groups for display: ten characters come out as 4, 4 and 2.
 */
#include "business_logic/business_to_ui_model/PaymentElement.h"

QString PaymentElement::groupsOfFour(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    int inGroup = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The blank is written only once a fifth character follows, so none trails.
        if (inGroup == 4) {
            out.append(u' ');
            inGroup = 0;
        }
        out.append(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            out.append(text.at(++i));
        ++inGroup;
    }
    return out;
}
