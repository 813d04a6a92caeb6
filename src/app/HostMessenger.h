#pragma once

// The host's end of the native messenger: native plugins register their
// channels on it; the host sends method calls to them, and answers those sent
// to the application's own handlers (with no result, once the handler's task
// completes). GUI thread only.

#include "business_logic/stories/initialize/TessarynPlatformChannel.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

typedef struct _FlBinaryMessenger FlBinaryMessenger;
typedef struct _FlMethodChannel FlMethodChannel;
typedef struct _FlStandardMethodCodec FlStandardMethodCodec;

class HostMessenger {
public:
    // The answer to a method call, as far as the host reads it.
    struct Answer {
        enum class Kind { Success, Error, NotImplemented, NoAnswer };
        Kind kind = Kind::NoAnswer;
        // The result of a success when it is a string; the code of an error.
        std::optional<QString> text;
    };
    using AnswerCallback = std::function<void(const Answer&)>;

    HostMessenger();
    // Drops every channel (plugins' included), then the messenger.
    ~HostMessenger();
    HostMessenger(const HostMessenger&) = delete;
    HostMessenger& operator=(const HostMessenger&) = delete;

    FlBinaryMessenger* messenger() const { return m_messenger; }

    // Sends method (null arguments) on a channel; onAnswer is called once,
    // possibly before this returns (NoAnswer when nobody handles the channel).
    void invokeMethod(const QString& channel, const QString& method, AnswerCallback onAnswer = {});

    // The application's handler of a channel (replaces any previous one).
    void setMethodCallHandler(const QString& channel, TessarynPlatformChannel::MethodCallHandler handler);

private:
    FlBinaryMessenger* m_messenger = nullptr;
    FlStandardMethodCodec* m_codec = nullptr;
    std::vector<FlMethodChannel*> m_channels;
};
