#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <vector>

using testsupport::drainEvents;
using testsupport::runTask;

namespace {

struct TextCase {
    const char* name;
    QByteArray text;
    std::optional<AppLinkTextError> error;
};

TEST(DeepLinkServiceTest, ReadAppLinkTextTakesOnlyBoundedUtf8AddressesWithAScheme) {
    const std::vector<TextCase> cases = {
        {"link", "tessaryn://contact-protocol?code=abc", std::nullopt},
        {"link with non-ASCII text", "otpauth://totp/Caf%C3%A9:al\xC3\xA9?secret=ABC", std::nullopt},
        {"link at the cap", "tessaryn://x?p=" + QByteArray(kMaxAppLinkBytes - 15, 'a'), std::nullopt},
        {"empty", "", AppLinkTextError::Empty},
        {"one byte over the cap", "tessaryn://x?p=" + QByteArray(kMaxAppLinkBytes - 14, 'a'), AppLinkTextError::TooLong},
        {"encoded form over the cap", "tessaryn://x?p=" + QByteArray(3000, ' '), AppLinkTextError::TooLong},
        {"not UTF-8", "tessaryn://x?p=\xFF\xFE", AppLinkTextError::NotUtf8},
        {"truncated UTF-8 sequence", "tessaryn://x?p=\xC3", AppLinkTextError::NotUtf8},
        {"line feed", "tessaryn://x?p=a\nb", AppLinkTextError::NotALink},
        {"no scheme", "contact-protocol?code=abc", AppLinkTextError::NotALink},
        {"a file name", "notes.txt", AppLinkTextError::NotALink},
        {"broken address", "http://[::1", AppLinkTextError::NotALink},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AppLinkTextResult read = readAppLinkText(c.text);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.link.has_value(), !c.error.has_value());
    }
    EXPECT_EQ(readAppLinkText("tessaryn://contact-protocol?code=abc").link,
              QUrl(QStringLiteral("tessaryn://contact-protocol?code=abc")));
}

TEST(DeepLinkServiceTest, TheInitialLinkIsTheFirstArgumentThatIsNoOptionAndReadsAsALink) {
    QStringList lines;
    const DeepLinkService::Log log = [&lines](const QString& line) { lines.append(line); };
    const QByteArray secret = "tessaryn-secret-value";

    EXPECT_EQ(DeepLinkService::initialLinkFromArguments({"tessaryn"}, log), std::nullopt);
    EXPECT_EQ(DeepLinkService::initialLinkFromArguments({"tessaryn", "--verbose", "-x"}, log), std::nullopt);
    EXPECT_EQ(DeepLinkService::initialLinkFromArguments(
                  {"tessaryn", "--flag", "tessaryn://pro-setup?url=a", "tessaryn://other"}, log),
              QUrl(QStringLiteral("tessaryn://pro-setup?url=a")));
    // Texts that are no links are skipped with a line that names the reason only.
    EXPECT_EQ(DeepLinkService::initialLinkFromArguments(
                  {"tessaryn", "notes-" + secret, "tessaryn://x?c=" + secret + "\xFF",
                   "tessaryn://x?c=" + QByteArray(9000, 'a'), "otpauth://totp/a?secret=b"},
                  log),
              QUrl(QStringLiteral("otpauth://totp/a?secret=b")));
    EXPECT_EQ(lines, QStringList({QStringLiteral("Command-line argument is not a link: not a link"),
                                  QStringLiteral("Command-line argument is not a link: not UTF-8"),
                                  QStringLiteral("Command-line argument is not a link: too long")}));
}

TEST(DeepLinkServiceTest, TheInitialLinkIsGivenOnce) {
    DeepLinkService service(QUrl(QStringLiteral("tessaryn://contact-protocol?code=a")));
    EXPECT_EQ(runTask(service.takeInitialLink()), QUrl(QStringLiteral("tessaryn://contact-protocol?code=a")));
    EXPECT_EQ(runTask(service.takeInitialLink()), std::nullopt);
}

TEST(DeepLinkServiceTest, LaterLinksBeforeTheFirstListenerWaitForItUpToTheCap) {
    QStringList lines;
    DeepLinkService service(std::nullopt, [&lines](const QString& line) { lines.append(line); });
    for (int i = 0; i < DeepLinkService::kMaxPendingLinks + 2; ++i) {
        service.deliverLink(QUrl(QStringLiteral("tessaryn://x?n=%1").arg(i)));
    }
    EXPECT_EQ(lines.size(), 2);

    QObject receiver;
    std::vector<QUrl> received;
    service.listen(&receiver, [&received](const QUrl& link) { received.push_back(link); });
    EXPECT_TRUE(received.empty());  // from the event loop
    drainEvents();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(DeepLinkService::kMaxPendingLinks));
    EXPECT_EQ(received.front(), QUrl(QStringLiteral("tessaryn://x?n=0")));
    EXPECT_EQ(received.back(), QUrl(QStringLiteral("tessaryn://x?n=7")));

    // Then each link goes out at once.
    service.deliverLink(QUrl(QStringLiteral("tessaryn://y")));
    EXPECT_EQ(received.size(), static_cast<std::size_t>(DeepLinkService::kMaxPendingLinks) + 1);
}

}  // namespace
