#include "gui/app/AppStartError.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* selectableLabel(QWidget* parent, const QString& text, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

AppStartErrorTranslatedMessage::AppStartErrorTranslatedMessage(const QString& errorText, const QString& stackTrace,
                                                               const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString paragraphs = tr("The app could not initialize.") + QStringLiteral("\n\n") +
                               tr("Do not uninstall the app because that would remove your data.") +
                               QStringLiteral("\n\n") + tr("Write to %1.").arg(supportEmail);
    m_message = selectableLabel(this, paragraphs, QStringLiteral("startErrorMessage"));
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(m_message);
    layout->addSpacing(AppStartError::kErrorGap);
    m_error = selectableLabel(this, externalDisplayText(errorText), QStringLiteral("startErrorText"));
    m_stack = selectableLabel(this, externalDisplayText(stackTrace), QStringLiteral("startErrorStack"));
    // The stack in a monospaced face: addresses keep their "0x" (Inter draws "0x1" as "0×1").
    m_stack->setFont(OstrelFont::font(OstrelFont::kNotoSansMono, 13, 400));
    for (QLabel* label : {m_error, m_stack}) {
        label->setStyleSheet(QStringLiteral("color: #E53E3E;"));
        layout->addWidget(label);
    }
    layout->addStretch(1);
}

AppStartError::AppStartError(const QString& errorText, const QString& stackTrace, const QString& supportEmail,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appStartError"));
    TessarynThemeData::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_message = new AppStartErrorTranslatedMessage(errorText, stackTrace, supportEmail, column);
    columnLayout->addWidget(m_message);
    scroll->setWidget(column);
    layout->addWidget(scroll);
}

QString AppStartError::errorTextOf(const std::exception_ptr& error) { return describeException(error); }

QString AppStartError::stackOf(const std::exception_ptr& error, const QString& catchSiteStack) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TessarynException& e) {
        if (!e.stackTrace().isEmpty()) return e.stackTrace();
    } catch (...) {
    }
    return catchSiteStack;
}
