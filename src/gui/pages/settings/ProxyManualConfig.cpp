#include "gui/pages/settings/ProxyManualConfig.h"

#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxDetectedLines = 5;
const QColor kSuccessTeal(0x38, 0xB2, 0xAC);

QLabel* plainLabel(const QFont& font) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

}  // namespace

QString maskedProxyText(const QString& text) {
    // login ":" password "@": the login holds no blank, separator, colon, slash or at sign.
    static const QRegularExpression credentials(QStringLiteral("([^\\s;:/@]+):[^\\s;@]*@"));
    QString masked = text;
    masked.replace(credentials, QStringLiteral("\\1:\u2022\u2022\u2022@"));
    return masked;
}

QString maskedProxyField(const QString& text, int cursor) {
    QString masked = text;
    const QChar dot(0x2022);
    // Each character of each complete password.
    static const QRegularExpression credentials(QStringLiteral("[^\\s;:/@]+:([^\\s;@]*)@"));
    for (QRegularExpressionMatchIterator it = credentials.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (qsizetype i = match.capturedStart(1); i < match.capturedEnd(1); ++i) masked[i] = dot;
    }
    if (cursor < 0 || cursor > text.size()) return masked;
    // The word at the cursor after "login:", not ended yet by "@": a password being typed (or a port).
    const auto ends = [](QChar c) { return c.isSpace() || c == u';' || c == u'@' || c == u':'; };
    qsizetype start = cursor;
    while (start > 0 && !ends(text[start - 1])) --start;
    qsizetype end = cursor;
    while (end < text.size() && !ends(text[end])) ++end;
    if (start == 0 || text[start - 1] != u':' || (end < text.size() && text[end] == u'@')) return masked;
    qsizetype login = start - 1;
    while (login > 0 && !text[login - 1].isSpace() && text[login - 1] != u';' && text[login - 1] != u'/' &&
           text[login - 1] != u'@' && text[login - 1] != u':')
        --login;
    // No login (":" alone), or a host after "login:password@" (its port).
    if (login == start - 1 || (login > 0 && text[login - 1] == u'@')) return masked;
    for (qsizetype i = start; i < end; ++i) masked[i] = dot;
    return masked;
}

QString editedThroughMask(const QString& before, const QString& shownBefore, const QString& shownAfter, int cursor) {
    // The edit replaced one run of the text and left the cursor after what it put in.
    cursor = std::clamp(cursor, 0, int(shownAfter.size()));
    const qsizetype suffix = std::min<qsizetype>(shownAfter.size() - cursor, shownBefore.size());
    qsizetype prefix = 0;
    const qsizetype prefixLimit = std::min<qsizetype>(cursor, shownBefore.size() - suffix);
    while (prefix < prefixLimit && shownBefore[prefix] == shownAfter[prefix]) ++prefix;
    return before.left(prefix) + shownAfter.mid(prefix, cursor - prefix) + before.mid(before.size() - suffix);
}

QString shownProxyConfig(const ProxyConfigValue& value) { return value.manual ? *value.manual : value.detected; }

namespace {

// The resolver ProxiedRequest::httpsProxyConfigState gives, or none before it is set up.
std::shared_ptr<SystemProxy> proxyResolver() { return ServiceRegistry::instance().get<SystemProxy>(); }

}  // namespace

ProxyConfigValue currentProxyConfigValue() {
    const std::shared_ptr<SystemProxy> proxy = proxyResolver();
    return proxy ? proxy->value() : ProxyConfigValue{};
}

Subscription subscribeToProxyConfig(std::function<void(const ProxyConfigValue&)> listener) {
    const std::shared_ptr<SystemProxy> proxy = proxyResolver();
    if (!proxy) return {};
    return proxy->subscribe(std::move(listener));
}

SpinnerButton::SpinnerButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_timer(new QTimer(this)) {
    // The glyph goes after the label.
    setLayoutDirection(Qt::RightToLeft);
    // The glyph's frame holds a blank margin on the label's side: the spinner never touches the text.
    setIconSize(QSize(kSize + kGap, kSize));
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] { drawFrame(); });
}

void SpinnerButton::setSpinning(bool spinning) {
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    if (spinning) drawFrame();
    else setIcon(QIcon());
    updateTimer();
}

bool SpinnerButton::isAnimating() const { return m_timer->isActive(); }

void SpinnerButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    updateTimer();
}

void SpinnerButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    updateTimer();
}

void SpinnerButton::updateTimer() {
    if (m_spinning && isVisible()) m_timer->start();
    else m_timer->stop();
}

void SpinnerButton::drawFrame() {
    // The app's one spinner (the Loader's two arcs), small, after the blank margin on the label's side.
    const qreal ratio = devicePixelRatioF();
    QPixmap frame(QSize(kSize + kGap, kSize) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - m_startMs) % kTurnMs;
    Loader::paintRings(painter, QRectF(kGap, 0, kSize, kSize), TessarynColors::icon,
                       kSize * qreal(Loader::kLineWidth) / Loader::kDiameter, 360.0 * elapsed / kTurnMs);
    painter.end();
    setIcon(QIcon(frame));
}

ProxyManualConfig::ProxyManualConfig(QWidget* parent) : AppDialog(QStringLiteral("_ProxyManualConfig"), parent) {
    setDismissOnScrimClick(false);
    setTitle(tr("Manual proxy configuration"));
    const ProxyConfigValue value = currentProxyConfigValue();

    // The detected line, its copy button and the detection error's glyph, centred.
    auto* detectedRow = new QHBoxLayout;
    detectedRow->setSpacing(8);
    m_detected = plainLabel(OstrelFont::bodyNormal().font);
    m_detected->setAlignment(Qt::AlignCenter);
    m_detected->setMaximumHeight(QFontMetrics(m_detected->font()).lineSpacing() * kMaxDetectedLines + 2);
    detectedRow->addWidget(m_detected, 1);
    auto* copy = new IconButton([this] {
        m_configText = m_detectedText;
        showConfigText();
    });
    copy->setIconOnly(Icons::icon(u"open_in_new", TessarynColors::icon), tr("Use the detected configuration"));
    m_copyDetected = copy;
    detectedRow->addWidget(m_copyDetected, 0, Qt::AlignVCenter);
    m_errorIcon = new QLabel;
    m_errorIcon->setPixmap(Icons::pixmap(u"info", TessarynColors::icon, 24, devicePixelRatioF()));
    m_errorIcon->hide();
    detectedRow->addWidget(m_errorIcon, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(detectedRow);

    auto* example = plainLabel(OstrelFont::hintItalic().font);
    example->setText(tr("Example: ") +
                     QStringLiteral("PROXY proxy.example.com:1234; PROXY login:password@proxy.example.com:1234; DIRECT"));
    contentLayout()->addWidget(example);

    m_configText = value.manual ? *value.manual : value.detected;
    TextFieldOptions options;
    options.decoration.label = tr("Proxy configuration");
    options.keyboardType = KeyboardType::url;
    m_field = new FreezeSafeTextFormField(std::move(options));
    // What the user types goes into the configuration, through the mask
    // while the password is masked (each of its characters a dot, also
    // while it is typed).
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_showingConfig) return;
        QLineEdit* line = m_field->lineEdit();
        m_configText = m_obscured.value() ? editedThroughMask(m_configText, m_shownText, text, line->cursorPosition())
                                          : text;
        showConfigText(line->hasFocus() ? line->cursorPosition() : -1);
    });
    m_field->setObjectName(QStringLiteral("proxyField"));
    m_field->setTrailingWidget(new ObscureTextButton(m_obscured, 24, tr("Proxy configuration")));
    m_field->lineEdit()->installEventFilter(this);
    m_obscuredSubscription = m_obscured.subscribe([this](const bool&) { showConfigText(); });
    showConfigText();

    auto* fieldAndResult = new QVBoxLayout;
    fieldAndResult->setSpacing(8);
    fieldAndResult->addWidget(m_field);
    m_error = new QLabel;
    setFieldErrorLook(m_error);
    m_error->hide();
    fieldAndResult->addWidget(m_error);
    m_success = plainLabel(OstrelFont::bodyNormal().font);
    m_success->setText(tr("This configuration works!"));
    m_success->setStyleSheet(QStringLiteral("color: %1;").arg(kSuccessTeal.name()));
    m_success->hide();
    fieldAndResult->addWidget(m_success);
    contentLayout()->addLayout(fieldAndResult);

    m_test = new SpinnerButton(tr("Test").toUpper());
    TessarynThemeData::setButtonStyle(m_test, ButtonStyle::text);
    connect(m_test, &QPushButton::clicked, this, [this] { testConfig(); });
    addActionWidget(m_test);
    m_save = addAction(tr("Save"), [this] { saveConfig(); }, DialogAction::main);
    m_cancel = addAction(tr("Cancel"), [this] { finish(); });
    // Enter in the field (or anywhere in the dialog) runs Test.
    setDefaultButton(m_test);

    showValue(value);
    m_subscription = subscribeToProxyConfig([this](const ProxyConfigValue& published) { showValue(published); });
}

void ProxyManualConfig::showValue(const ProxyConfigValue& value) {
    m_detectedText = value.detected;
    m_detected->setText(tr("Detected configuration: ") + externalDisplayText(maskedProxyText(value.detected)));
    m_errorIcon->setVisible(value.error.has_value());
    m_errorIcon->setToolTip(value.error ? externalToolTip(*value.error) : QString());
}

void ProxyManualConfig::showConfigText(int cursor) {
    // Masked, each character of the password of a "login:password@" entry
    // (and of one being typed at the cursor) shows as a dot; the eye shows it in clear.
    const QString shown = m_obscured.value() ? maskedProxyField(m_configText, cursor) : m_configText;
    QLineEdit* line = m_field->lineEdit();
    m_shownText = shown;
    if (line->text() == shown) return;
    m_showingConfig = true;
    const int position = line->cursorPosition();
    m_field->setText(shown);
    line->setCursorPosition(cursor >= 0 ? cursor : position);
    m_showingConfig = false;
}

bool ProxyManualConfig::eventFilter(QObject* watched, QEvent* event) {
    // Once the field is left, a word after "login:" that got no "@" is no password (a port).
    if (m_field && watched == m_field->lineEdit() && event->type() == QEvent::FocusOut) showConfigText();
    return AppDialog::eventFilter(watched, event);
}

void ProxyManualConfig::showTestState() {
    m_error->setVisible(m_lastError.has_value());
    m_error->setText(m_lastError ? externalDisplayText(*m_lastError) : QString());
    m_success->setVisible(m_succeeded);
    m_test->setEnabled(!m_running);
    m_test->setSpinning(m_running);
}

void ProxyManualConfig::testConfig() {
    if (m_running) return;
    m_running = true;
    showTestState();
    fireAndForget(runTest(m_configText), QStringLiteral("_ProxyManualConfig.testConfig"));
}

QCoro::Task<> ProxyManualConfig::runTest(QString text) {
    const QPointer<ProxyManualConfig> self(this);
    std::optional<QString> answer;
    try {
        QCoro::Task<std::optional<QString>> test = storyInterface<SettingsScreenStories>().storyTestManualProxyConfig(text);
        answer = co_await std::move(test);
    } catch (...) {
        answer = errorMessageOf(std::current_exception());
    }
    // Closed meanwhile: the answer has no one to go to.
    if (!self || !self->navigator()) co_return;
    self->m_lastError = answer;
    self->m_succeeded = !answer.has_value();
    self->m_running = false;
    self->showTestState();
}

void ProxyManualConfig::saveConfig() {
    if (m_saving) return;
    m_saving = true;
    fireAndForget(runSave(m_configText), QStringLiteral("_ProxyManualConfig.saveConfig"));
}

QCoro::Task<> ProxyManualConfig::runSave(QString text) {
    const QPointer<ProxyManualConfig> self(this);
    try {
        QCoro::Task<> save = storyInterface<SettingsScreenStories>().storySaveManualProxyConfig(text);
        co_await std::move(save);
    } catch (...) {
        // The story reports its own failures; one that escapes it is reported by the caller.
        if (self && self->navigator()) self->finish();
        throw;
    }
    if (self && self->navigator()) self->finish();
}

QCoro::Task<> showProxyManualConfigDialog(Navigator& navigator) {
    Route* dialog = new ProxyManualConfig;
    co_await navigator.push(dialog);
}
