// The browser set-up preference of a Pro vault's user.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/services/foundation/JsonRead.h"

QCoro::Task<BrowserSetupPreferences> TessarynProApi::getBrowserSetupPreference() {
    const auto self = shared_from_this();
    // A plain body without a session, so the call goes through _post and an answer 401 starts no
    // re-authentication: it is raised below like the other statuses from 400 up.
    Json request = plainBody();
    request["appVersion"] = toStd(cachedAppVersion());
    auto sending = _post(QStringLiteral("get-browser-setup-preference"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode > 399) proapi::raiseUnexpected(answer);
    co_return BrowserSetupPreferences::fromJson(proapi::bodyObject(answer));
}

QCoro::Task<> TessarynProApi::setBrowserSetupPreference(bool forceUseSafeBrowserSetup) {
    const auto self = shared_from_this();
    // This body has the "deviceSession" key even before a session exists. _postWithReauth needs it
    // there, because it puts the renewed session only into a body that already has the key.
    Json request = fullSessionBody();
    request["forceUseSafeBrowserSetup"] = forceUseSafeBrowserSetup;
    auto sending = _postWithReauth(QStringLiteral("set-browser-setup-preference"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // A 401 reaches this line only when the call was refused again after a re-authentication; a
    // 404 to the first sending has already been raised.
    if (answer.statusCode > 400) proapi::raiseUnexpected(answer);
}
