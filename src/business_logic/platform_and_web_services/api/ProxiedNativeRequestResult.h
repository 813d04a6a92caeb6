#pragma once

// What the transport hands back for one JSON request.

#include <QString>

#include <cstdint>

struct ProxiedNativeRequestResult {
    int64_t statusCode = 0;
    QString body;  // decoded as strict UTF-8
    QString reasonPhrase;

    bool operator==(const ProxiedNativeRequestResult&) const = default;
};
