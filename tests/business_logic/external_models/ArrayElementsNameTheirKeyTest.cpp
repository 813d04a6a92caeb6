// An array element that is not an object is a type error naming the array's
// key, in every reader of a list of records.
#include "business_logic/external_models/brower_extension_quick_mode_cache/BrowserExtensionQuickModeCache.h"
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"
#include "business_logic/external_models/pro_data_response/ProDataResponse.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirConfigFootprint.h"
#include "business_logic/external_models/shamir/ShamirConfigForChangeApprovers.h"
#include "business_logic/external_models/shamir/ShamirConfigForEndUser.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "shamir/ShamirFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Pairs a reader with the name of the list under test; read passes badElement to the reader as the
// single element of that list.
struct ArrayReaderCase {
    const char* key;
    std::function<void(const Json& badElement)> read;
};

// One config serves both ShamirConfigForEndUser and ShamirConfigForChangeApprovers, with
// badElement as its single change signature. The rest of it must not raise an error of its own,
// since that error would carry another key and fail the case.
Json shamirConfigWithSignatures(const Json& badElement) {
    Json config = shamirfixtures::configForEndUser(
        shamirfixtures::footprint(Json::array({shamirfixtures::shareholder(1), shamirfixtures::shareholder(2)})),
        Json::array());
    config["creatorEmail"] = "admin@bank.example";
    config["shareholderEmails"] = Json::object({{"1", "a@bank.example"}});
    config["changeSignatures"] = Json::array({badElement});
    return config;
}

TEST(ArrayElementsNameTheirKey, NonObjectElementIsATypeErrorAtTheKey) {
    const std::vector<ArrayReaderCase> cases = {
        {"authorizedSessions",
         [](const Json& bad) {
             BrowserExtensionQuickModeCache::fromJson(Json{{"port", 4321}, {"authorizedSessions", Json::array({bad})}});
         }},
        {"sharedVaults",
         [](const Json& bad) {
             ProDataResponse::fromMap(
                 Json{{"encryptedData", "d"}, {"lastUpdatedAt", "l"}, {"sharedVaults", Json::array({bad})}});
         }},
        {"shareholders",
         [](const Json& bad) { ShamirConfigFootprint::fromMap(shamirfixtures::footprint(Json::array({bad}))); }},
        {"changeSignatures", [](const Json& bad) { ShamirConfigForEndUser::fromJson(shamirConfigWithSignatures(bad)); }},
        {"changeSignatures",
         [](const Json& bad) { ShamirConfigForChangeApprovers::fromMap(shamirConfigWithSignatures(bad)); }},
        {"holders",
         [](const Json& bad) {
             // The empty object is only a placeholder: the next line empties changeSignatures, so
             // that an error on a signature cannot come before the one expected at holders.
             Json config = shamirConfigWithSignatures(Json::object());
             config["changeSignatures"] = Json::array();
             config["holders"] = Json::array({bad});
             ShamirConfigForEndUser::fromJson(config);
         }},
        {"shamirConfigHistory",
         [](const Json& bad) {
             ShamirConfigChangeToApprove::fromMap(
                 Json{{"bankPublicId", "b"}, {"bankName", "Bank"}, {"shamirConfigHistory", Json::array({bad})}}, {});
         }},
        {"pendingRecoveryRequests",
         [](const Json& bad) {
             ShamirRecoveryToApproveResponse::fromJsonMap(
                 Json{{"isShamirTrustedPerson", true}, {"pendingRecoveryRequests", Json::array({bad})}});
         }},
        {"fields", [](const Json& bad) { ButtonConfig::fromMap(Json{{"fields", Json::array({bad})}}); }},
        {"userData", [](const Json& bad) { ImportedAccountData::fromMap(Json{{"userId", "u"}, {"userData", Json::array({bad})}}); }},
    };
    for (const ArrayReaderCase& c : cases) {
        // An empty array is a container but still no object, and null must be refused too, not
        // skipped as an absent element.
        for (const Json& bad : {Json(1), Json("text"), Json::array(), Json(nullptr)}) {
            SCOPED_TRACE(std::string(c.key) + " holding " + bad.dump());
            // The exception is caught by hand because its key is checked as well as its type.
            // Another type of exception is not caught here and ends the test as a failure.
            try {
                c.read(bad);
                // Records the failure without leaving the loops, so the remaining elements and
                // readers are still tried.
                ADD_FAILURE() << "read without error";
            } catch (const JsonTypeError& e) {
                // The key expected is the bare name of the array, such as holders, with no element
                // index and no path leading to it.
                EXPECT_EQ(e.key(), c.key) << e.what();
            }
        }
    }
}

}  // namespace
