#pragma once

// A message the maker broadcasts to every installation: as the server sends it
// (the DTOs) and as the application uses it.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct EmergencyMessageDto {
    std::optional<QString> publishDate;
    std::optional<QString> maxDate;
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<bool> hideAndroid;
    std::optional<bool> hideWindows;
    std::optional<bool> hideIOS;
    std::optional<bool> hideMacOS;
    std::optional<bool> hideLinux;
    std::optional<QString> link;
    std::optional<QString> fr;
    std::optional<QString> en;

    bool operator==(const EmergencyMessageDto&) const = default;

    // The twelve keys in field order, absent values as null.
    Json toJson() const;
    // Each key: its type, null or absent; any other type raises JsonTypeError.
    static EmergencyMessageDto fromJson(const Json& object);
    QString toString() const;
};

template <>
struct std::hash<EmergencyMessageDto> {
    std::size_t operator()(const EmergencyMessageDto& value) const;
};

struct EmergencyMessageResponseDto {
    std::optional<EmergencyMessageDto> emergencyMessageDto;
    double emergencyMessageCheckFrequencyInMinutes = 0;

    bool operator==(const EmergencyMessageResponseDto&) const = default;

    // "emergencyMessage" absent or null (no message) or an object;
    // "emergencyMessageCheckFrequencyMinutes" a JSON integer (30.0 is refused).
    static EmergencyMessageResponseDto fromJson(const Json& object);
    QString toString() const;
};

template <>
struct std::hash<EmergencyMessageResponseDto> {
    std::size_t operator()(const EmergencyMessageResponseDto& value) const;
};

struct EmergencyMessage {
    std::optional<DateTimeValue> publishDate;
    std::optional<DateTimeValue> maxDate;
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<QString> link;
    // Exactly "fr" then "en".
    std::vector<std::pair<QString, QString>> texts;
    bool hideAndroid = false;
    bool hideIOS = false;
    bool hideMacOS = false;
    bool hideWindows = false;
    bool hideLinux = false;

    bool operator==(const EmergencyMessage&) const = default;

    // Dates parsed when present (a refused text raises JsonFormatError naming
    // the key), texts "" when absent, hide flags false when absent.
    static EmergencyMessage fromDTO(const EmergencyMessageDto& dto);
};

template <>
struct std::hash<EmergencyMessage> {
    std::size_t operator()(const EmergencyMessage& m) const;
};

struct EmergencyMessageWithCheckInterval {
    std::optional<EmergencyMessage> message;
    double checkIntervalInMinutes = 0;

    static EmergencyMessageWithCheckInterval fromDTO(const EmergencyMessageResponseDto& response);
};
