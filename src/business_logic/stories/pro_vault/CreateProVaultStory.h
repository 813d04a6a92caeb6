#pragma once

// The first steps of adding a Pro vault: read a Pro server's configuration
// from the machine-wide preconfiguration or from an address the user typed
// (or a set-up link), following the server's moves, before the set-up stories
// take over. The loader is shown while it runs and hidden before any callback.
//
// At most kMaxRedirections moves are followed, and never back to an address
// already visited (addresses compared normalised): a longer chain or a loop
// ends in onError.
//
// Callbacks: loaderMessage(bankName) the text the loader shows, with the
// server's bank name, between reading the configuration and onSuccess;
// onError() any other failure (the screen asks whether the address
// really is a Pro server's); onDnsLookupFailure() the host name does not
// resolve; onServerNotFound(e) the address answered as no Pro server;
// onSuccess(bankConfig, url) the configuration read and the server address.

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class ProServerNotFoundException;

class CreateProVaultStory {
public:
    static constexpr int kMaxRedirections = 5;

    using LoaderMessage = std::function<QString(const QString& bankName)>;
    using OnError = std::function<void()>;
    using OnDnsLookupFailure = std::function<void()>;
    using OnNoPreconfiguration = std::function<void()>;
    using OnServerNotFound = std::function<void(const ProServerNotFoundException&)>;
    using OnSuccess = std::function<void(const ProVaultConfig& bankConfig, const QString& url)>;

    // The machine names no Pro server: onNoPreconfiguration(); else as
    // storyCreateProVaultWithUrl with the preconfigured address.
    static QCoro::Task<> storyCreateProVaultWithPreconfig(LoaderMessage loaderMessage, OnError onError, OnDnsLookupFailure onDnsLookupFailure,
                                                          OnNoPreconfiguration onNoPreconfiguration,
                                                          OnServerNotFound onServerNotFound, OnSuccess onSuccess);
    static QCoro::Task<> storyCreateProVaultWithUrl(QString url, LoaderMessage loaderMessage,
                                                    OnServerNotFound onServerNotFound, OnError onError,
                                                    OnDnsLookupFailure onDnsLookupFailure, OnSuccess onSuccess);
};
