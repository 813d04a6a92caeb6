// The company's configuration and suggested websites.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/JsonRead.h"

// Fetches configuration and website entries and converts them from JSON. getProConfig posts an
// empty object to an address given by the caller, with no session in the body, while getUrlList
// sends the full session body through _postWithReauth.
QCoro::Task<ProConfigResponse> TessarynProApi::getProConfig(QString url) {
    auto sending = postRequest(std::move(url), QStringLiteral("bank-config"), Json::object());
    const TessarynApiResponse answer = co_await std::move(sending);
    // A redirect is treated like a missing page: both tell the caller that no Pro server was found
    // at this address.
    if (answer.statusCode == 301 || answer.statusCode == 404) throw ProServerNotFoundException();
    if (answer.statusCode == 400) proapi::raiseUnexpected(answer);
    co_return ProConfigResponse::fromJson(proapi::bodyObject(answer));
}

QCoro::Task<std::vector<WebsiteConfig>> TessarynProApi::getUrlList() {
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("url-list"), fullSessionBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode > 399) proapi::raiseUnexpected(answer);
    const Json body = proapi::bodyObject(answer);
    const Json& urls = jsonread::requiredArray(body, "urlList");
    std::vector<WebsiteConfig> result;
    result.reserve(urls.size());
    // Keeps the server's order; an entry that throws fails the whole call.
    for (const Json& url : urls) result.push_back(WebsiteConfig::fromJson(url));
    co_return result;
}
