/*
 * Walks both texts from the left, code unit by code unit, until both stand on a digit; then the
 * two whole digit runs are compared. The first difference found decides the result.
 */
#include "business_logic/services/NaturalOrder.h"

namespace {

bool naturalOrderIsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int compareNatural(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (naturalOrderIsDigit(a[i]) && naturalOrderIsDigit(b[j])) {
            qsizetype iEnd = i;
            while (iEnd < a.size() && naturalOrderIsDigit(a[iEnd])) ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < b.size() && naturalOrderIsDigit(b[jEnd])) ++jEnd;
            // Numeric value without conversion (runs may be any length).
            qsizetype iSig = i;
            while (iSig < iEnd - 1 && a[iSig] == u'0') ++iSig;
            // The last digit is kept even if it is zero, so "000" still has one significant digit
            // and equals "0" in value.
            qsizetype jSig = j;
            while (jSig < jEnd - 1 && b[jSig] == u'0') ++jSig;
            const qsizetype iDigits = iEnd - iSig;
            const qsizetype jDigits = jEnd - jSig;
            // With leading zeros skipped, more digits means a larger number: in "item10" against
            // "item2", 2 digits beat 1.
            if (iDigits != jDigits) return iDigits < jDigits ? -1 : 1;
            for (qsizetype k = 0; k < iDigits; ++k) {
                if (a[iSig + k] != b[jSig + k]) return a[iSig + k] < b[jSig + k] ? -1 : 1;
            }
            // Same value: fewer leading zeros first.
            const qsizetype iRun = iEnd - i;
            const qsizetype jRun = jEnd - j;
            // Reached only for equal values: "1" against "01" compares runs of 1 and 2 and gives
            // -1.
            if (iRun != jRun) return iRun < jRun ? -1 : 1;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j]) return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}
