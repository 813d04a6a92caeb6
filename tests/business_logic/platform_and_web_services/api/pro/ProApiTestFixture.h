#pragma once

// The Pro server client of one vault against the fake Pro server: an empty
// application directory holding the device's authentication key pair (made
// for the test), the HTTP layer set up with short time-outs, a recording
// error reporter, and the client for the vault of kVaultIndex.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "support/AliceProDescription.h"
#include "support/FakeProServer.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace proapitest {

inline constexpr int64_t kVaultIndex = 3;
inline const QString kMasterPassword = QStringLiteral("correct horse battery staple");

// The class name of an error ("UnexpectedApiResult").
inline std::string errorClassName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string result = status == 0 && name ? name : typeid(e).name();
        std::free(name);
        return result;
    } catch (...) {
        return "non-standard error";
    }
}

// The class name of what a task ends with: "ok", or the error's class.
template <class T>
std::string outcomeOf(QCoro::Task<T> task) {
    try {
        testsupport::runTask(std::move(task));
        return "ok";
    } catch (...) {
        return errorClassName(std::current_exception());
    }
}

// A call of the client whose value, if any, is dropped (for tables of outcomes).
using ProCall = std::function<QCoro::Task<>(TessarynProApi&)>;

template <class T>
QCoro::Task<> droppingValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

// One row of a table of answers: the route's scripted answers (in order, the
// last one repeating), the call, and the class name of its outcome ("ok").
struct ProCallRow {
    const char* name;
    const char* route;
    std::vector<testsupport::FakeReply> replies;
    ProCall call;
    const char* expected;
};

class ProApiTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        TessarynCryptographyV2::initSync();
        m_keyPair = TessarynCryptographyV2::generateSigningKeyPair();
        testsupport::FakeProAccount account;
        account.devicePublicKey = m_keyPair.publicKey;
        account.masterPassword = kMasterPassword;
        pro = std::make_unique<testsupport::FakeProServer>(account);
        setUpLayer(pro->serverUrl());
        wait(ProDeviceAuthenticationKeyPairPersistor::set(kVaultIndex, m_keyPair));
        api = std::make_shared<TessarynProApi>(descriptionAt(pro->serverUrl()));
    }

    void TearDown() override {
        api.reset();
        pro.reset();
        HttpLayerTest::TearDown();
    }

    static ProVaultPublicDescription descriptionAt(const QString& serverUrl) {
        return testsupport::aliceProDescription(kVaultIndex, serverUrl);
    }

    // The full session, as the unlock of the vault gets it.
    void unlock() {
        api->setMasterPassword(kMasterPassword);
        wait(api->fullReauth());
    }

    // Runs a call and gives the class name of its outcome.
    std::string outcome(const ProCall& call) { return outcomeOf(call(*api)); }

    // Runs each row against a route answering as the row says.
    void expectOutcomes(const std::vector<ProCallRow>& rows) {
        for (const ProCallRow& row : rows) {
            SCOPED_TRACE(row.name);
            pro->replySequence(QString::fromUtf8(row.route), row.replies);
            EXPECT_EQ(outcome(row.call), row.expected);
        }
    }

    const Base64KeyPair& keyPair() const { return m_keyPair; }

    std::unique_ptr<testsupport::FakeProServer> pro;
    std::shared_ptr<TessarynProApi> api;

private:
    Base64KeyPair m_keyPair;
};

// Json text of a QString.
inline std::string proText(const QString& text) { return text.toStdString(); }

}  // namespace proapitest
