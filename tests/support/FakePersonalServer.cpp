/*
 * Runs a personal server for tests as POST routes over one shared state record. Each request is
 * parsed to a JSON object, given to its route's handler, shown to a hook when the handler
 * succeeded, then passed through the pending rewrites and delay before it goes out. Vault routes
 * check the credentials first and the device second, so their own work starts with a vault that
 * exists and a device that is registered. Faults that replace an answer are handed to the HTTP
 * fake, while faults that alter an answer wait in queues kept here by route name.
 */
#include "support/FakePersonalServer.h"

#include "support/FakeProBodies.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace testsupport {

namespace {

using fakepro::integerOf;
using fakepro::stringOf;
using fakepro::text;

FakeReply fakePersoError(int status, const char* code) { return FakeReply::json(status, Json{{"error", code}}); }

// A JSON array of integers, or none when the key is missing or holds anything else.
std::optional<std::vector<int64_t>> fakePersoIntegers(const Json& body, const char* key) {
    // Tells a malformed list from an empty one: [] gives an empty vector, while a missing key, a
    // non-array or one wrong element gives none. A number written 3.0 is floating point in JSON
    // terms and is refused too.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return std::nullopt;
    std::vector<int64_t> values;
    for (const Json& value : *it) {
        if (!value.is_number_integer()) return std::nullopt;
        values.push_back(value.get<int64_t>());
    }
    return values;
}

// The objects of a JSON array, each with an integer under integerKey and a
// text "encryptedData"; none when anything else is found.
std::optional<std::vector<std::pair<int64_t, QString>>> fakePersoIndexedPayloads(const Json& body, const char* key,
                                                                                const char* integerKey) {
    // One bad item refuses the whole array, so a handler never works on part of a request. Order
    // and duplicate numbers are kept as sent; the caller decides what a duplicate means.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return std::nullopt;
    std::vector<std::pair<int64_t, QString>> items;
    for (const Json& item : *it) {
        if (!item.is_object() || !fakepro::hasText(item, "encryptedData")) return std::nullopt;
        const std::optional<int64_t> number = integerOf(item, integerKey);
        if (!number) return std::nullopt;
        items.emplace_back(*number, stringOf(item, "encryptedData"));
    }
    return items;
}

Json fakePersoEventJson(int64_t index, const FakePersoEvent& event) {
    return Json{{"eventIndex", index},
                {"encryptedData", text(event.encryptedData)},
                {"createdAt", text(FakePersonalServerState::dateText(event.createdAt))}};
}

// A well-formed secret-box text that opens under no key.
QString fakePersoGarbagePayload() {
    // The text is the same at each call. 24 and 48 bytes are multiples of three, so their Base64
    // forms are 32 and 64 characters without padding, and the whole text is 108 characters long.
    return QStringLiteral("formatK002-") + QString::fromLatin1(QByteArray(24, '\x01').toBase64()) + u'-' +
           QString::fromLatin1(QByteArray(48, '\x02').toBase64());
}

// Every "createdAt" under value, at any depth, made unparseable; whether there was one.
bool fakePersoSpoilDates(Json& value) {
    bool changed = false;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == "createdAt") {
                member = "the day before yesterday";
                changed = true;
            } else {
                // The recursive call stands left of the || on purpose: the other way round, the
                // first date found would stop the search in the members that follow.
                changed = fakePersoSpoilDates(member) || changed;
            }
        }
    } else if (value.is_array()) {
        for (Json& member : value) changed = fakePersoSpoilDates(member) || changed;
    }
    // With false, as for an empty event list, the rewrite that called this stays pending for a
    // later answer.
    return changed;
}

}  // namespace

// ---- state -------------------------------------------------------------------

std::vector<QString> FakePersoVault::payloads() const {
    std::vector<QString> result;
    for (const auto& [index, event] : log) result.push_back(event.encryptedData);
    return result;
}

std::vector<int64_t> FakePersoVault::indexes() const {
    std::vector<int64_t> result;
    for (const auto& [index, event] : log) result.push_back(index);
    return result;
}

QString FakePersonalServerState::createVault(const QString& syncAuthCode) {
    // The number comes from a counter raised before use, not from the map's size: the first vault
    // is "perso-vault-1", and an id is not given out again after a test erases a vault.
    const QString id = QStringLiteral("perso-vault-") + QString::number(++createdVaults);
    vaults[id].syncAuthCode = syncAuthCode;
    return id;
}

FakePersoVault& FakePersonalServerState::vault(const QString& vaultId) { return vaults.at(vaultId); }

FakePersoVault& FakePersonalServerState::onlyVault() {
    // Guards begin() on an empty map, and keeps a test from silently reading the wrong vault when
    // a second one was made.
    if (vaults.size() != 1) throw std::logic_error("the fake personal server holds no vault or several");
    return vaults.begin()->second;
}

int64_t FakePersonalServerState::appendEvent(const QString& vaultId, const QString& encryptedData,
                                             int64_t deviceIndex) {
    FakePersoVault& target = vault(vaultId);
    // The index follows the highest one held, not the number of events: a log holding 0 and 4 gets
    // 5 next. Gaps left by a test are therefore not filled.
    const int64_t index = target.nextIndex();
    // The date is the state's clock, which this does not advance, so events appended in a row
    // share one date until the test moves it.
    target.log[index] = FakePersoEvent{encryptedData, clock, deviceIndex, 0};
    return index;
}

QString FakePersonalServerState::dateText(const QDateTime& date) {
    // The conversion to UTC comes first because Qt's ISO form ends in "Z" only for a UTC time; a
    // clock set in another zone would otherwise be written with another suffix.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

// ---- server ------------------------------------------------------------------

FakePersonalServer::FakePersonalServer() {
    registerPersoVaultRoutes();
    registerSharedVaultRoutes();
}

// The TLS settings only reach the HTTP fake; the routes are the same as without TLS. Both
// constructors must register the same groups, so a new register function has to be called in each.
FakePersonalServer::FakePersonalServer(const QSslConfiguration& tls) : m_http(tls) {
    registerPersoVaultRoutes();
    registerSharedVaultRoutes();
}

FakePersonalServer::~FakePersonalServer() = default;

QString FakePersonalServer::pathOf(const QString& route) {
    // Registration, recorder and faults all find a route through this mapping, so a first-version
    // route has to be named here to be served under "/api/". For example "checkPartner" becomes
    // "/api/checkPartner" and "revoke-device" becomes "/api2/revoke-device".
    const bool firstVersion = route == u"getEncryptedDataForOneTimeSync" || route == u"getOneTimeSyncStatus" ||
                              route == u"cancelOneTimeSync" || route == u"checkPartner";
    return (firstVersion ? QStringLiteral("/api/") : QStringLiteral("/api2/")) + route;
}

void FakePersonalServer::handle(const QString& route, RouteHandler handler) {
    // The installed function keeps this object's address and its own copies of the route name and
    // handler, so it works on the state of this very object.
    m_http.route("POST", pathOf(route), [this, route, handler = std::move(handler)](const RecordedRequest& request) {
        Json body;
        // A body that does not parse and one that is JSON but no object end alike: 400, with the
        // route noted. Both return before the handler, the hook and finishAnswer(), so they change
        // no vault and use up no rewrite or delay.
        try {
            body = request.json();
        } catch (...) {
            return badRequest(route);
        }
        if (!body.is_object()) return badRequest(route);
        FakeReply answer = handler(body, m_state);
        const auto hook = m_appliedHooks.find(route);
        // The hook runs for 2xx answers only, so a refused request does not count as applied. It
        // stands after the handler, when the state is already changed, and before any rewrite or
        // delay touches the answer.
        if (hook != m_appliedHooks.end() && hook->second && answer.statusCode() >= 200 && answer.statusCode() < 300) {
            const AppliedHook call = hook->second;  // a copy: the hook may remove itself
            call(body);
        }
        return finishAnswer(route, body, std::move(answer));
    });
}

void FakePersonalServer::whenApplied(const QString& route, AppliedHook hook) {
    // A route has one hook at most: a new one replaces the old, and an empty function removes it.
    if (hook) m_appliedHooks[route] = std::move(hook);
    else m_appliedHooks.erase(route);
}

std::vector<Json> FakePersonalServer::bodiesOf(const QString& route) const {
    std::vector<Json> bodies;
    // Parses the recorded bodies again with nothing caught here, unlike handle(), so an exception
    // raised for a malformed body reaches the test.
    for (const RecordedRequest& request : requestsTo(route)) bodies.push_back(request.json());
    return bodies;
}

FakeReply FakePersonalServer::finishAnswer(const QString& route, const Json& request, FakeReply answer) {
    auto rewrites = m_rewrites.find(route);
    // Only a real response has a body to change; a dropped or reset connection leaves the rewrites
    // pending. The status is not looked at, so an error answer with a JSON body is offered to them
    // as well.
    if (rewrites != m_rewrites.end() && !rewrites->second.empty() && answer.kind() == FakeReply::Kind::respond) {
        Json json;
        try {
            json = parseJson(std::string_view(answer.body().constData(), static_cast<std::size_t>(answer.body().size())));
        } catch (...) {
            // A null value fails the object test below, so an answer with an empty body, such as
            // that of "update-device-sync-status", goes out as it is and uses up no rewrite.
            json = Json();  // not JSON: nothing to rewrite
        }
        if (json.is_object()) {
            bool changed = false;
            // Each pending rewrite gets one try at this answer and sees what the earlier ones made
            // of it. Two rewrites given once each can thus both change the same answer, while one
            // given with times 2 changes two separate answers.
            for (auto it = rewrites->second.begin(); it != rewrites->second.end();) {
                if (it->rewrite(request, json)) {
                    changed = true;
                    // Counted only when the rewrite changed something. The count falls after the
                    // change, so a times of 0 still acts once.
                    if (--it->remaining <= 0) {
                        it = rewrites->second.erase(it);
                        // erase() already gave the next element; going on to ++it would skip a
                        // rewrite, or step past the end.
                        continue;
                    }
                }
                ++it;
            }
            // Serialised again only after a change, so an untouched answer keeps the exact bytes
            // its handler produced.
            if (changed) answer = FakeReply::json(answer.statusCode(), json);
        }
    }
    auto delays = m_delays.find(route);
    if (delays != m_delays.end() && !delays->second.empty()) {
        // Unlike rewrites, delays do not add up: an answer takes the front one only. With 100 ms
        // given twice and then 500 ms once, the first two answers wait 100 ms and the third 500
        // ms.
        PendingDelay& next = delays->second.front();
        answer.after(next.delay);
        if (--next.remaining <= 0) delays->second.pop_front();
    }
    return answer;
}

// ---- faults ------------------------------------------------------------------

void FakePersonalServer::failNext(const QString& route, FakeReply reply, FaultTiming timing, int times) {
    // The short forms below, except the reset during the body, come through here. These faults
    // live in the HTTP fake and are matched by method and path, apart from the rewrite and delay
    // queues of this class.
    m_http.injectFault("POST", pathOf(route), std::move(reply), timing, times);
}

void FakePersonalServer::serverErrorNext(const QString& route, FaultTiming timing, int times) {
    failNext(route, fakePersoError(500, "internal_error"), timing, times);
}

void FakePersonalServer::htmlPageNext(const QString& route, FaultTiming timing, int times) {
    // The status is 200, so a client can notice this fault only by looking at the body or its
    // type.
    failNext(route, FakeReply::html(200, "<!DOCTYPE html>\n<html><body>Maintenance</body></html>"), timing, times);
}

void FakePersonalServer::dropConnectionAfterEffectNext(const QString& route, int times) {
    failNext(route, FakeReply::dropConnection(), FaultTiming::afterEffect, times);
}

void FakePersonalServer::resetConnectionNext(const QString& route, FaultTiming timing, int times) {
    failNext(route, FakeReply::resetConnection(), timing, times);
}

void FakePersonalServer::resetDuringBodyNext(const QString& route, qint64 afterBodyBytes, int times) {
    m_http.resetDuringBody("POST", pathOf(route), afterBodyBytes, times);
}

void FakePersonalServer::noAnswerNext(const QString& route, FaultTiming timing, int times) {
    failNext(route, FakeReply::noAnswer(), timing, times);
}

void FakePersonalServer::deviceRevokedNext(const QString& route, int times) {
    // The same answer deviceRefusal() gives, but the device's revoked mark stays as it was: once
    // the faults are used up, the device is served again.
    failNext(route, fakePersoError(403, "device_revoked"), FaultTiming::beforeEffect, times);
}

void FakePersonalServer::delayNext(const QString& route, std::chrono::milliseconds delay, int times) {
    m_delays[route].push_back({delay, times});
}

void FakePersonalServer::rewriteNext(const QString& route, AnswerRewrite rewrite, int times) {
    m_rewrites[route].push_back({std::move(rewrite), times});
}

void FakePersonalServer::insertedMapFaultNext(InsertedMapFault fault, int times) {
    rewriteNext(
        QStringLiteral("update-perso-vault-events"),
        [fault](const Json& request, Json& answer) {
            auto map = answer.find("insertedEventIdsMap");
            // An answer without entries, such as an error or the reply to an empty queue, leaves
            // the fault pending for the next upload that stores something.
            if (map == answer.end() || !map->is_object() || map->empty()) return false;
            // The entries are copied to a list because the faults work by position. "Last" means
            // last in the map's own iteration order.
            std::vector<std::pair<std::string, Json>> entries;
            for (auto& [key, value] : map->items()) entries.emplace_back(key, value);
            switch (fault) {
            // With a single entry this leaves an empty object.
            case InsertedMapFault::shortMap: entries.pop_back(); break;
            case InsertedMapFault::wrongKey: {
                // One above the highest tempId sent cannot be among those sent. For tempIds 2 and
                // 7 it is 8, so {"2": 5, "7": 6} becomes {"2": 5, "8": 6}.
                int64_t unsent = 0;
                for (const Json& item : request.value("encryptedEventsQueue", Json::array())) {
                    if (item.is_object()) unsent = std::max(unsent, item.value("tempId", int64_t{0}) + 1);
                }
                entries.back().first = std::to_string(unsent);
                break;
            }
            case InsertedMapFault::reordered: std::reverse(entries.begin(), entries.end()); break;
            case InsertedMapFault::duplicateValue:
                // A lone entry has no other index to repeat, so the fault waits for an upload of
                // two events or more. {"2": 5, "7": 6} then becomes {"2": 5, "7": 5}.
                if (entries.size() < 2) return false;
                entries.back().second = entries.front().second;
                break;
            }
            Json spoiled = Json::object();
            for (auto& [key, value] : entries) spoiled[key] = std::move(value);
            *map = std::move(spoiled);
            return true;
        },
        times);
}

void FakePersonalServer::serveTwiceNext(int64_t eventIndex, int times, const QString& route) {
    // The same index for both copies makes a plain repeat.
    serveAlsoAtNext(eventIndex, eventIndex, times, route);
}

void FakePersonalServer::serveAlsoAtNext(int64_t eventIndex, int64_t newIndex, int times, const QString& route) {
    rewriteNext(
        route,
        [eventIndex, newIndex](const Json&, Json& answer) {
            // The whole log comes under "allEvents", a fetch after an index under "events".
            auto events = answer.find("events");
            if (events == answer.end()) events = answer.find("allEvents");
            if (events == answer.end() || !events->is_array()) return false;
            Json served = Json::array();
            bool found = false;
            for (const Json& event : *events) {
                served.push_back(event);
                // Only the first match is copied, so two such faults on one answer give three
                // copies of the event, not four. The copy stands right after the original whatever
                // its number: event 2 served also at 9 turns 1, 2, 3 into 1, 2, 9, 3.
                if (!found && event.value("eventIndex", int64_t{-1}) == eventIndex) {
                    Json again = event;
                    again["eventIndex"] = newIndex;
                    served.push_back(std::move(again));
                    found = true;
                }
            }
            if (found) *events = std::move(served);
            return found;
        },
        times);
}

void FakePersonalServer::garbleNext(int64_t deviceIndex, int64_t eventIndex, int times) {
    rewriteNext(
        QStringLiteral("get-perso-vault-events"),
        [deviceIndex, eventIndex](const Json& request, Json& answer) {
            // Answers to other devices return false and so do not use the fault up. A request
            // without the key compares unequal to any index.
            if (integerOf(request, "deviceIndex") != deviceIndex) return false;
            auto events = answer.find("events");
            if (events == answer.end() || !events->is_array()) return false;
            bool changed = false;
            for (Json& event : *events) {
                if (event.value("eventIndex", int64_t{-1}) == eventIndex) {
                    // Only the answer is changed. The log keeps the real payload, so a fetch after
                    // the fault is used up gives the event intact.
                    event["encryptedData"] = text(fakePersoGarbagePayload());
                    changed = true;
                }
            }
            return changed;
        },
        times);
}

void FakePersonalServer::unparseableCreatedAtNext(const QString& route, int times) {
    rewriteNext(
        route, [](const Json&, Json& answer) { return fakePersoSpoilDates(answer); }, times);
}

// ---- building blocks -----------------------------------------------------------

std::optional<std::vector<std::pair<int64_t, QString>>> FakePersonalServer::indexedPayloads(const Json& body,
                                                                                          const char* key,
                                                                                          const char* integerKey) {
    return fakePersoIndexedPayloads(body, key, integerKey);
}

std::optional<std::vector<int64_t>> FakePersonalServer::integers(const Json& body, const char* key) {
    return fakePersoIntegers(body, key);
}

FakeReply FakePersonalServer::badRequest(const QString& route) {
    // Each 400 of a handler should come from here, since fakePersoError() alone would not leave
    // the route in the list tests read.
    m_state.badRequests.push_back(route);
    return fakePersoError(400, "bad_request");
}

FakePersoVault* FakePersonalServer::authorize(const Json& body, const char* idKey, const char* codeKey,
                                              std::optional<FakeReply>* refusal) {
    // The three checks go from the shape of the body to the vault to its code, and each failure
    // has its own error text. The refusal is written only on failure, so a caller can test either
    // it or the returned pointer.
    if (!fakepro::hasText(body, idKey) || !fakepro::hasText(body, codeKey)) {
        *refusal = fakePersoError(400, "bad_request");
        return nullptr;
    }
    const auto found = m_state.vaults.find(stringOf(body, idKey));
    if (found == m_state.vaults.end()) {
        *refusal = fakePersoError(403, "unknown_vault");
        return nullptr;
    }
    if (found->second.syncAuthCode != stringOf(body, codeKey)) {
        *refusal = fakePersoError(403, "wrong_auth_code");
        return nullptr;
    }
    // Points into the state's map, whose elements stay in place when other vaults are added;
    // erasing this vault would end it.
    return &found->second;
}

std::optional<FakeReply> FakePersonalServer::deviceRefusal(FakePersoVault& vault, const Json& body) {
    const std::optional<int64_t> index = integerOf(body, "deviceIndex");
    if (!index) return fakePersoError(400, "bad_request");
    // Inserts the device only if its index is new. A device a test put there beforehand, or one
    // revoked before its first call, keeps its record and its creation date.
    auto [device, isNew] = vault.devices.try_emplace(*index);
    if (isNew) device->second.createdAt = m_state.clock;
    // Checked before the stamps, so a refused call leaves the activity date and version of a
    // revoked device unchanged.
    if (device->second.revoked) return fakePersoError(403, "device_revoked");
    device->second.activeAt = m_state.clock;
    device->second.appVersion = stringOf(body, "appVersion");
    return std::nullopt;
}

// ---- a personal vault's events and devices ---------------------------------------

void FakePersonalServer::registerPersoVaultRoutes() {
    // 204 for a registered partner's address, 404 otherwise.
    handle(QStringLiteral("checkPartner"), [](const Json& body, FakePersonalServerState& state) {
        // The address must equal a registered one exactly. A missing key or a value that is not
        // text counts as unknown and gives 404, not 400.
        const auto url = body.find("dataReceiverUrl");
        const bool known = url != body.end() && url->is_string() &&
                           state.partners.count(QString::fromStdString(url->get<std::string>())) > 0;
        return FakeReply::status(known ? 204 : 404, {}, {});
    });
    // Runs inner on the vault named by "vaultSyncId" / "syncAuthCode" (or
    // idKey), after the device's check when withDevice; a refusal otherwise.
    // A refusal for a malformed body is listed in badRequests.
    using VaultHandler = std::function<FakeReply(const Json& body, FakePersoVault& vault)>;
    // Wraps a handler with the checks its vault routes share, so that inner is reached with a
    // found vault and, when withDevice is set, with a valid "deviceIndex" and a registered device.
    // The handlers below rely on this when they read the index without testing it and look the
    // device up with at().
    auto onVault = [this](const QString& route, const char* idKey, bool withDevice, VaultHandler inner) {
        return [this, route, idKey, withDevice, inner = std::move(inner)](const Json& body,
                                                                          FakePersonalServerState&) -> FakeReply {
            std::optional<FakeReply> refusal;
            FakePersoVault* vault = authorize(body, idKey, "syncAuthCode", &refusal);
            // The device comes second, so a call with a wrong code cannot register one in the
            // vault.
            if (vault && withDevice) refusal = deviceRefusal(*vault, body);
            if (refusal) {
                // authorize() and deviceRefusal() build their 400 without noting it; the answer is
                // made again here so that the route gets listed.
                if (refusal->statusCode() == 400) return badRequest(route);
                return *refusal;
            }
            return inner(body, *vault);
        };
    };

    handle(QStringLiteral("create-perso-vault"), [this](const Json& body, FakePersonalServerState& state) {
        if (!fakepro::hasText(body, "syncAuthCode")) return badRequest(QStringLiteral("create-perso-vault"));
        return fakepro::ok(Json{{"vaultSyncId", text(state.createVault(stringOf(body, "syncAuthCode")))}});
    });

    const QString getEvents = QStringLiteral("get-perso-vault-events");
    handle(getEvents, onVault(getEvents, "vaultSyncId", true, [this, getEvents](const Json& body, FakePersoVault& vault) {
               const std::optional<int64_t> lastEventIndex = integerOf(body, "lastEventIndex");
               if (!lastEventIndex) return badRequest(getEvents);
               const int64_t deviceIndex = *integerOf(body, "deviceIndex");
               const FakePersoDevice& device = vault.devices.at(deviceIndex);
               // The set joins both sources in ascending order without repeats. With a log of 0 to
               // 5, "lastEventIndex" 3 and event 1 reported missing, it holds 1, 4 and 5; if 4 was
               // reported missing too, it is still served once.
               std::set<int64_t> served(device.missingEventIds.begin(), device.missingEventIds.end());
               for (auto it = vault.log.upper_bound(*lastEventIndex); it != vault.log.end(); ++it) served.insert(it->first);
               Json events = Json::array();
               for (int64_t index : served) {
                   const auto event = vault.log.find(index);
                   // The device may have reported an index the log does not hold; it is left out
                   // of the answer without an error.
                   if (event != vault.log.end()) events.push_back(fakePersoEventJson(index, event->second));
               }
               std::set<int64_t> othersMissing;
               for (const auto& [index, other] : vault.devices) {
                   // The caller's own missing events are already in "events". Revoked devices are
                   // skipped, so nobody is asked to upload again for a device that can no longer
                   // fetch.
                   if (index != deviceIndex && !other.revoked) {
                       othersMissing.insert(other.missingEventIds.begin(), other.missingEventIds.end());
                   }
               }
               Json missing = Json::array();
               for (int64_t index : othersMissing) missing.push_back(index);
               return fakepro::ok(Json{{"events", std::move(events)}, {"otherDevicesMissingEventIds", std::move(missing)}});
           }));

    const QString updateEvents = QStringLiteral("update-perso-vault-events");
    handle(updateEvents,
           onVault(updateEvents, "vaultSyncId", true, [this, updateEvents](const Json& body, FakePersoVault& vault) {
               auto queue = fakePersoIndexedPayloads(body, "encryptedEventsQueue", "tempId");
               const auto missing = fakePersoIndexedPayloads(body, "encryptedMissingEvents", "eventIndex");
               // All checks, this one and the one for repeated tempIds, come before the first
               // change, so a refused upload leaves the log as it was.
               if (!queue || !missing) return badRequest(updateEvents);
               std::set<int64_t> tempIds;
               for (const auto& [tempId, payload] : *queue) {
                   // The answer maps each tempId to one index, so a repeated tempId would store
                   // two events and report only one of them.
                   if (!tempIds.insert(tempId).second) return badRequest(updateEvents);
               }
               const int64_t deviceIndex = *integerOf(body, "deviceIndex");
               // Indexes follow the tempIds, not the order in the request: with 4 as the highest
               // index held, tempIds sent as 7, 2 give 2 the index 5 and 7 the index 6.
               std::stable_sort(queue->begin(), queue->end(),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
               Json inserted = Json::object();
               for (const auto& [tempId, payload] : *queue) {
                   const int64_t index = vault.nextIndex();
                   vault.log[index] = FakePersoEvent{payload, m_state.clock, deviceIndex, 0};
                   inserted[std::to_string(tempId)] = index;
               }
               // Replacement runs after the append, so an index handed out just above is already
               // found here. If an index is named twice, the later payload stays and both
               // replacements are counted.
               for (const auto& [index, payload] : *missing) {
                   const auto event = vault.log.find(index);
                   if (event == vault.log.end()) {
                       vault.unknownMissingEventUploads.push_back(index);
                       continue;
                   }
                   // Only the payload is exchanged; the index, storage date and uploading device
                   // remain those of the first upload.
                   event->second.encryptedData = payload;
                   ++event->second.replacements;
               }
               return fakepro::ok(Json{{"insertedEventIdsMap", std::move(inserted)}});
           }));

    const QString updateStatus = QStringLiteral("update-device-sync-status");
    handle(updateStatus,
           onVault(updateStatus, "vaultSyncId", true, [this, updateStatus](const Json& body, FakePersoVault& vault) {
               const std::optional<int64_t> lastEventIndex = integerOf(body, "lastEventIndex");
               std::optional<std::vector<int64_t>> missing = fakePersoIntegers(body, "missingEventIds");
               if (!lastEventIndex || !missing) return badRequest(updateStatus);
               FakePersoDevice& device = vault.devices.at(*integerOf(body, "deviceIndex"));
               device.lastEventIndex = *lastEventIndex;
               // The new list takes the place of the old one, so an empty array clears what the
               // device reported before. The next "get-perso-vault-events" reads this list to
               // choose the extra events.
               device.missingEventIds = std::move(*missing);
               return FakeReply::status(200);
           }));

    const QString statuses = QStringLiteral("get-device-sync-statuses");
    handle(statuses, onVault(statuses, "vaultSyncId", true, [](const Json&, FakePersoVault& vault) {
               Json devices = Json::array();
               for (const auto& [index, device] : vault.devices) {
                   // The calling device is in the list as well, with the activity date its own
                   // call has just stamped.
                   if (device.revoked) continue;
                   Json missing = Json::array();
                   for (int64_t id : device.missingEventIds) missing.push_back(id);
                   devices.push_back(Json{{"deviceIndex", index},
                                          {"appVersion", text(device.appVersion)},
                                          {"lastEventIndex", device.lastEventIndex},
                                          {"missingEventIndices", std::move(missing)},
                                          {"createdAt", text(FakePersonalServerState::dateText(device.createdAt))},
                                          {"activeAt", text(FakePersonalServerState::dateText(device.activeAt))}});
               }
               return fakepro::ok(Json{{"devices", std::move(devices)}});
           }));

    const QString allEvents = QStringLiteral("get-all-perso-vault-events");
    // No device check here: the route needs no "deviceIndex", registers no device and stamps no
    // activity.
    handle(allEvents, onVault(allEvents, "vaultSyncId", false, [](const Json&, FakePersoVault& vault) {
               Json events = Json::array();
               for (const auto& [index, event] : vault.log) events.push_back(fakePersoEventJson(index, event));
               return fakepro::ok(Json{{"allEvents", std::move(events)}});
           }));

    const QString revoke = QStringLiteral("revoke-device");
    // The vault's id comes under "vaultId" on this route. The caller must itself be a device that
    // is not revoked, but it may name itself: this call still succeeds and its next one is
    // refused.
    handle(revoke, onVault(revoke, "vaultId", true, [this, revoke](const Json& body, FakePersoVault& vault) {
               const std::optional<int64_t> target = integerOf(body, "deviceToRevokeIndex");
               if (!target) return badRequest(revoke);
               // An index never seen before gets a record too, so a device revoked before its
               // first call is turned away when it appears.
               auto [device, isNew] = vault.devices.try_emplace(*target);
               if (isNew) device->second.createdAt = m_state.clock;
               device->second.revoked = true;
               return fakepro::ok();
           }));

    // The port of this device's browser-extension bridge: no vault involved.
    const QString socketPort = QStringLiteral("set-device-socket-port");
    handle(socketPort, [this, socketPort](const Json& body, FakePersonalServerState& state) -> FakeReply {
        const std::optional<int64_t> port = integerOf(body, "socketPort");
        if (!fakepro::hasText(body, "deviceUuid") || !port) return badRequest(socketPort);
        // Each announcement is added, even for a device already listed, so the latest port of a
        // device is its last entry.
        state.deviceSocketPorts.emplace_back(stringOf(body, "deviceUuid"), *port);
        return fakepro::ok();
    });
}

// ---- personal shared vaults -----------------------------------------------------------

void FakePersonalServer::registerSharedVaultRoutes() {
    const QString acknowledge = QStringLiteral("acknowledge-shared-vault-revocation");
    handle(acknowledge, [this, acknowledge](const Json& body, FakePersonalServerState&) -> FakeReply {
        std::optional<FakeReply> refusal;
        FakePersoVault* vault = authorize(body, "vaultId", "vaultAuthCode", &refusal);
        // The credentials have other key names here, so the steps of onVault are written out: the
        // device is checked only for a vault that was found, and "sharedVaultId" only when neither
        // check refused. A call lacking just that key has thus already stamped the device's
        // activity.
        if (vault) refusal = deviceRefusal(*vault, body);
        if (!refusal && !fakepro::hasText(body, "sharedVaultId")) return badRequest(acknowledge);
        if (refusal) return refusal->statusCode() == 400 ? badRequest(acknowledge) : *refusal;
        // The id is noted as sent, without a look at whether such a shared vault exists, and a
        // repeated acknowledgement is listed again.
        vault->acknowledgedSharedVaultRevocations.push_back(stringOf(body, "sharedVaultId"));
        return fakepro::ok();
    });
}

}  // namespace testsupport
