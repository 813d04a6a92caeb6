/*
 * Turns server replies into parsed JSON or exceptions for the API operations. The three checks
 * differ in when they read the body, but each then passes through decodeObject and
 * raiseOnErrorKey, which tries the common codes, then the caller's, then falls back to
 * UnexpectedApiResult. readInsertedEventIdsMap works on an object that has already been decoded
 * and matches it against the identifiers sent. No state is kept between calls.
 */
#include "business_logic/platform_and_web_services/api/TessarynApiReplies.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QByteArray>
#include <QHash>

#include <set>

namespace tessaryn_api_replies {

namespace {

// Tried before the caller's table, so an own entry with one of these codes would never be reached.
constexpr OwnErrorCode kCommonErrorCodes[] = {
    {"deprecated_app", &raiseError<DeprecatedAppException>},
    {"device_revoked", &raiseError<PersoDeviceRevokedException>},
};

// Returns normally when nothing matches, leaving the fallback to the caller. The comparison is
// exact and case-sensitive.
void raiseIfCodeMatches(const QString& code, OwnErrorCodes codes) {
    for (const OwnErrorCode& candidate : codes) {
        if (code == QLatin1String(candidate.code.data(), static_cast<qsizetype>(candidate.code.size()))) {
            candidate.raise();
        }
    }
}

// Status 302 fails in both modes and 204 in neither; 199 fails by default but not with above299.
bool isFailureStatus(int64_t status, FailureStatus failure) {
    if (failure == FailureStatus::above299) return status > 299;
    return status < 200 || status > 299;
}

// The decimal text of n exactly as the server writes a tempId ("12", never
// "012", "+12" or "12.0").
QString decimalKey(int64_t n) { return QString::number(n); }

}  // namespace

Json decodeObject(const TessarynApiResponse& response) {
    const QByteArray utf8 = response.body.toUtf8();
    // The view points into utf8, which must therefore stay alive until parsing ends. The next
    // statement is called only for its throw when the value isn't an object.
    Json parsed = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    (void)jsonread::object(parsed);
    return parsed;
}

void raiseOnErrorKey(const TessarynApiResponse& response, const Json& object, OwnErrorCodes own) {
    const auto found = object.find("error");
    if (found == object.end()) return;
    // The key's presence is enough to fail: {"error": null} or {"error": 42} skips the matching
    // and raises UnexpectedApiResult.
    if (found->is_string()) {
        const QString code = toQString(found->get_ref<const std::string&>());
        raiseIfCodeMatches(code, kCommonErrorCodes);
        raiseIfCodeMatches(code, own);
    }
    throw UnexpectedApiResult::fromResponse(response);
}

Json checkAlways(const TessarynApiResponse& response, OwnErrorCodes own) {
    Json object = decodeObject(response);
    raiseOnErrorKey(response, object, own);
    return object;
}

void checkOnFailure(const TessarynApiResponse& response, std::string_view route, OwnErrorCodes own,
                    FailureStatus failure) {
    // Leaves before parsing, so a successful reply may have an empty or non-JSON body.
    if (!isFailureStatus(response.statusCode, failure)) return;
    const Json object = decodeObject(response);
    raiseOnErrorKey(response, object, own);
    // Counted as done, as the server's convention has it; the log keeps a trace
    // of a failure status that carried no error code.
    addLog(QStringLiteral("TessarynApi ") + QString::fromUtf8(route.data(), static_cast<qsizetype>(route.size())) +
           QStringLiteral(" answered ") + QString::number(response.statusCode) +
           QStringLiteral(" without an error code: counted as done"));
}

void checkIfNotEmpty(const TessarynApiResponse& response, OwnErrorCodes own) {
    if (response.body.isEmpty()) return;
    const Json object = decodeObject(response);
    raiseOnErrorKey(response, object, own);
}

std::map<int64_t, int64_t> readInsertedEventIdsMap(const TessarynApiResponse& response, const Json& object,
                                                   const std::vector<int64_t>& sentTempIds) {
    const Json& map = jsonread::requiredObject(object, "insertedEventIdsMap");
    // Keys are looked up as text rather than parsed, so "012" doesn't pass for 12. An identifier
    // sent twice takes one entry here.
    QHash<QString, int64_t> tempIdByKey;
    tempIdByKey.reserve(static_cast<qsizetype>(sentTempIds.size()));
    for (int64_t tempId : sentTempIds) tempIdByKey.insert(decimalKey(tempId), tempId);

    std::map<int64_t, int64_t> inserted;
    std::set<int64_t> indexes;
    for (const auto& [key, value] : map.items()) {
        const int64_t index = jsonread::asStrictInt(value, "insertedEventIdsMap");
        const auto tempId = tempIdByKey.constFind(toQString(key));
        // A key naming nothing that was sent, or given twice, or an index that
        // is negative or shared by two events: the answer cannot be matched
        // to the queue, so none of it is used.
        if (tempId == tempIdByKey.cend() || inserted.contains(*tempId) || index < 0 ||
            !indexes.insert(index).second) {
            throw UnexpectedApiResult::fromResponse(response);
        }
        inserted.emplace(*tempId, index);
    }
    // Every inserted key comes from the table, so equal sizes mean full coverage. Sending 1, 2, 3
    // and getting {"1":10,"2":11} gives 2 against 3 and throws.
    if (static_cast<qsizetype>(inserted.size()) != tempIdByKey.size()) throw IncompleteServerUpdateException();
    return inserted;
}

}  // namespace tessaryn_api_replies
