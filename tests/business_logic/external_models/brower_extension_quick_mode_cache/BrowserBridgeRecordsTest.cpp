/*
 * Checks the small records exchanged with the browser extension: the browser kind, the cached port
 * with its authorized sessions, and the two setup flags. JSON text goes through parseJson into a
 * fromJson reader, and the result is compared by value or, for the cache, also written back as
 * compact text. A wrong or missing member raises JsonTypeError, while a port that is an integer
 * but out of range raises JsonFormatError. An unfamiliar browser name is no error and becomes
 * unknown.
 */
#include "business_logic/external_models/brower_extension_quick_mode_cache/BrowserExtensionQuickModeCache.h"
#include "business_logic/external_models/browser_setup_preferences/BrowserSetupPreferences.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

TEST(BrowserApp, FromNameIsExact) {
    const std::pair<const char*, BrowserApp> cases[] = {
        {"googlechrome", BrowserApp::googlechrome}, {"firefox", BrowserApp::firefox}, {"edge", BrowserApp::edge},
        {"safari", BrowserApp::safari},             {"opera", BrowserApp::opera},     {"brave", BrowserApp::brave},
        {"vivaldi", BrowserApp::vivaldi},           {"tor", BrowserApp::tor},         {"unknown", BrowserApp::unknown},
        {"Firefox", BrowserApp::unknown},           {"chrome", BrowserApp::unknown},  {"", BrowserApp::unknown},
        {"firefox ", BrowserApp::unknown},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(BrowserApp::fromName(text), expected) << text;
    // Runs over the list of values itself, so a value whose name the reader doesn't accept fails
    // here even without a row above.
    for (const BrowserApp b : BrowserApp::values()) EXPECT_EQ(BrowserApp::fromName(b.name()), b);
    EXPECT_EQ(BrowserApp::values().size(), 9U);
    EXPECT_EQ(BrowserApp(BrowserApp::vivaldi).secondLinuxCommand(), QString("vivaldi.vivaldi-stable"));
    EXPECT_FALSE(BrowserApp(BrowserApp::safari).linuxCommand().has_value());
    EXPECT_EQ(BrowserApp(BrowserApp::brave).displayName(), "Brave Browser");
    EXPECT_EQ(BrowserApp(BrowserApp::tor).toString(), "BrowserApp.tor");
}

TEST(BrowserExtensionQuickModeCache, RoundTripAndStrictReading) {
    const BrowserExtensionQuickModeCache cache{
        51234, {{"s1", "a2V5MQ==", BrowserApp::firefox}, {"s2", "a2V5Mg==", BrowserApp::unknown}}};
    const Json written = cache.toJson();
    // Compares the exact text, which pins the member order and the key names as well as the
    // values.
    EXPECT_EQ(compactJson(written),
              R"({"port":51234,"authorizedSessions":[{"sessionId":"s1","secretKeyBase64":"a2V5MQ==","browser":"firefox"},)"
              R"({"sessionId":"s2","secretKeyBase64":"a2V5Mg==","browser":"unknown"}]})");
    EXPECT_EQ(BrowserExtensionQuickModeCache::fromJson(written), cache);
    // The text form must leave out the session keys, since such text can end up in logs.
    EXPECT_FALSE(cache.toString().contains("a2V5MQ=="));

    // The record is still read when the browser name has the wrong case: the session stays and its
    // browser falls back to unknown.
    const auto capitalised = BrowserExtensionQuickModeCache::fromJson(parseJson(
        R"({"port":1,"authorizedSessions":[{"sessionId":"s","secretKeyBase64":"k","browser":"Firefox"}]})"));
    EXPECT_EQ(capitalised.authorizedSessions.at(0).browser, BrowserApp::unknown);

    // A required member that is missing, null or of another JSON type is refused. 51234.0 counts
    // as another type too, because it parses as a floating-point number and isn't rounded to a
    // port.
    const char* typeErrors[] = {
        R"({"authorizedSessions":[]})",
        R"({"port":51234})",
        R"({"port":"51234","authorizedSessions":[]})",
        R"({"port":51234.0,"authorizedSessions":[]})",
        R"({"port":51234,"authorizedSessions":{}})",
        R"({"port":51234,"authorizedSessions":[{"sessionId":"s","secretKeyBase64":"k"}]})",
        R"({"port":51234,"authorizedSessions":[{"sessionId":"s","secretKeyBase64":null,"browser":"tor"}]})",
    };
    for (const char* text : typeErrors)
        EXPECT_THROW(BrowserExtensionQuickModeCache::fromJson(parseJson(text)), JsonTypeError) << text;
    // These are proper integers, so the type check passes and the range check refuses them. 65536
    // is one above the largest 16-bit port.
    for (const char* text : {R"({"port":0,"authorizedSessions":[]})", R"({"port":65536,"authorizedSessions":[]})",
                             R"({"port":-5,"authorizedSessions":[]})"})
        EXPECT_THROW(BrowserExtensionQuickModeCache::fromJson(parseJson(text)), JsonFormatError) << text;
}

TEST(BrowserSetupPreferences, OptionalFlags) {
    struct Case {
        const char* json;
        BrowserSetupPreferences expected;
    };
    // A flag that is absent or null reads as false, and the extra member "other" is ignored.
    const Case cases[] = {
        {"{}", {false, false}},
        {R"({"adminForceSafeBrowserSetup":true})", {true, false}},
        {R"({"adminForceSafeBrowserSetup":null,"userUseSafeBrowserSetup":true})", {false, true}},
        {R"({"adminForceSafeBrowserSetup":true,"userUseSafeBrowserSetup":true,"other":3})", {true, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserSetupPreferences::fromJson(parseJson(c.json)), c.expected) << c.json;
    EXPECT_EQ(BrowserSetupPreferences::fromJson(parseJson("{}")), BrowserSetupPreferences::unknown());
    EXPECT_THROW(BrowserSetupPreferences::fromJson(parseJson(R"({"userUseSafeBrowserSetup":"yes"})")), JsonTypeError);
}
