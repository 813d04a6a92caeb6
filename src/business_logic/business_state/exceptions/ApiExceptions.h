#pragma once

// Server answers that the API clients cannot use. Texts quote at most
// kMaxBodyLength characters of a body, with the values of secret keys masked
// (logs and crash reports must carry neither whole server bodies nor
// sessions or passwords); the fields keep the whole body as given. The HTTP
// layer and fromResponse give bodies whose request's secret values are
// already masked wherever the server echoed them.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/SecretMasking.h"

#include <cstdint>
#include <optional>

namespace api_exception_detail {
inline constexpr qsizetype kMaxBodyLength = secret_masking::kMaxShownBodyLength;
inline QString shownBody(const QString& body) { return shownServerBody(body); }
}  // namespace api_exception_detail

TESSARYN_PLAIN_EXCEPTION(ProServerNotFoundException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(TimeOutAPIException, UserException);

// A server answered with a status above 499 or with an HTML page.
class ServerInternalErrorException final : public ProgrammingError {
public:
    ServerInternalErrorException(int64_t statusCode, QString body, QString url)
        : ProgrammingError(QStringLiteral("ServerInternalErrorException: ") + url + QStringLiteral(" returned ") +
                           QString::number(statusCode) + QStringLiteral(", ") + api_exception_detail::shownBody(body)),
          m_statusCode(statusCode),
          m_body(std::move(body)),
          m_url(std::move(url)) {}
    int64_t statusCode() const { return m_statusCode; }
    const QString& body() const { return m_body; }
    const QString& url() const { return m_url; }

private:
    int64_t m_statusCode;
    QString m_body;
    QString m_url;
};

// A server answer that the client cannot interpret.
class UnexpectedApiResult final : public ProgrammingError {
public:
    UnexpectedApiResult(QString url, int64_t statusCode, QString reasonPhrase, QString body,
                        std::optional<QString> context = std::nullopt)
        : ProgrammingError(QStringLiteral("UnexpectedApiResult: ") + url + QStringLiteral(" returned ") +
                           QString::number(statusCode) + QStringLiteral(", ") + reasonPhrase + QStringLiteral(", ") +
                           api_exception_detail::shownBody(body) + QStringLiteral(", ") +
                           context.value_or(QStringLiteral("-"))),
          m_url(std::move(url)),
          m_statusCode(statusCode),
          m_reasonPhrase(std::move(reasonPhrase)),
          m_body(std::move(body)),
          m_context(std::move(context)) {}

    // From a server response record (url, statusCode, reasonPhrase, body),
    // its texts with the secret values of its request masked when the record
    // knows them (masked(), TessarynApiResponse); context says what was being
    // done when the bare response would not.
    template <class Response>
    static UnexpectedApiResult fromResponse(const Response& response, std::optional<QString> context = std::nullopt) {
        const auto shown = [&response](const QString& text) -> QString {
            if constexpr (requires { response.masked(text); }) return response.masked(text);
            else return text;
        };
        return UnexpectedApiResult(response.url, response.statusCode, shown(response.reasonPhrase),
                                   shown(response.body), std::move(context));
    }

    const QString& url() const { return m_url; }
    int64_t statusCode() const { return m_statusCode; }
    const QString& reasonPhrase() const { return m_reasonPhrase; }
    const QString& body() const { return m_body; }
    const std::optional<QString>& context() const { return m_context; }

private:
    QString m_url;
    int64_t m_statusCode;
    QString m_reasonPhrase;
    QString m_body;
    std::optional<QString> m_context;
};
