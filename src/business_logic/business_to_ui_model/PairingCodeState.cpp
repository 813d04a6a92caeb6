/*
 * Writes a pairing state as text by visiting the variant, keeping the code itself out of the
 * result.
 */
#include "business_logic/business_to_ui_model/PairingCodeState.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/TextForm.h"

#include <type_traits>

QString pairingCodeStateText(const PairingCodeState& state) {
    return std::visit(
        [](const auto& alternative) -> QString {
            using Alternative = std::decay_t<decltype(alternative)>;
            // The branches are chosen at compile time for each alternative. The last one takes
            // whatever is left, today PairingCodeError, so a new alternative without an exception
            // member fails to compile until it gets its own branch.
            if constexpr (std::is_same_v<Alternative, PairingCodeReady>) return QStringLiteral("PairingCodeReady");
            else if constexpr (std::is_same_v<Alternative, PairingCodeLoading>)
                return QStringLiteral("PairingCodeLoading");
            else if constexpr (std::is_same_v<Alternative, PairingCodeSuccess>)
                return TextForm(QStringLiteral("PairingCodeSuccess")).secret("code").str();
            else
                return TextForm(QStringLiteral("PairingCodeError"))
                    .raw("exception", describeException(alternative.exception))
                    .str();
        },
        state);
}
