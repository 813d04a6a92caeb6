// The redemption of an OpenID Connect authorisation code at a Pro server.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

// Trades an authorisation code for an openidSession and an email address in a single post to the
// server URL handed in, with a body built from nothing but the arguments and two fixed fields. A
// refused authentication is an ordinary outcome: it calls the failure callback and gives an empty
// result. Other unusable answers end in raiseUnexpected, so callers must handle both ways.
QCoro::Task<std::optional<SSOAuthenticatedResult>> TessarynProApi::authenticateWithOpenidAuthCode(
    QString authCode, QString serverUrl, QString codeVerifier, QString nonce,
    std::function<void(const QString&)> failure, QString openidConfigurationUrl) {
    Json request = Json::object();
    request["openidConfigurationUrl"] = toStd(openidConfigurationUrl);
    request["scope"] = "openid email";
    request["authCode"] = toStd(authCode);
    request["redirectUri"] = "tessaryn://openidconnect/";
    request["codeVerifier"] = toStd(codeVerifier);
    request["nonce"] = toStd(nonce);
    auto sending = postRequest(std::move(serverUrl), QStringLiteral("authenticate-with-openid-auth-code"),
                               std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode != 200) proapi::raiseUnexpected(answer);
    const Json body = proapi::bodyObject(answer);
    // Other error codes are only logged here; a body that lacks either field below then ends in
    // raiseUnexpected.
    if (const std::optional<QString> error = proapi::errorCode(body)) {
        addLog(QStringLiteral("authenticate error: ") + *error);
        if (*error == u"authentication_failed") {
            // The callback is optional, and calling an empty std::function would throw
            // std::bad_function_call.
            if (failure) failure(QStringLiteral("authentication_failed"));
            co_return std::nullopt;
        }
    }
    if (proapi::holds(body, "openidSession") && proapi::holds(body, "email")) {
        (void)jsonread::optionalString(body, "nonce");
        co_return SSOAuthenticatedResult{jsonread::requiredString(body, "openidSession"),
                                         jsonread::requiredString(body, "email")};
    }
    proapi::raiseUnexpected(answer);
}
