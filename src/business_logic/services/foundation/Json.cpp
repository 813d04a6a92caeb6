#include "business_logic/services/foundation/Json.h"

// The one instantiation of the JSON type's members (see the extern template in Json.h).
template class nlohmann::basic_json<tessaryn::detail::IndexedOrderedMap>;
