#include "gui/app/AppStartError.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

SelectableText::SelectableText(const QString& text, Qt::Alignment alignment, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Not a text field: none of the fields' border, nothing behind the text.
    setStyleSheet(QStringLiteral("SelectableText { border: none; background: transparent; padding: 0; }"));
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setPlainText(text);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
}

Qt::Alignment SelectableText::alignment() const { return document()->begin().blockFormat().alignment(); }

namespace {

// The size of text laid out in width (no wrapping when width is negative).
QSizeF laidOutSize(const QTextDocument& document, const QFont& font, qreal width) {
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setDefaultFont(font);
    copy->setTextWidth(width);
    return copy->size();
}

}  // namespace

int SelectableText::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(laidOutSize(*document(), font(), std::max(1, width)).height()));
}

// The width of the longest line unwrapped (the layout narrows it to the window).
QSize SelectableText::sizeHint() const {
    const int width = static_cast<int>(std::ceil(laidOutSize(*document(), font(), -1).width()));
    return {width, heightForWidth(width)};
}

void SelectableText::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Any width (the text wraps to it); the height follows the width given.
QSize SelectableText::minimumSizeHint() const { return {1, fontMetrics().height()}; }

AppStartErrorTranslatedMessage::AppStartErrorTranslatedMessage(const QString& errorText, const QString& stackTrace,
                                                               const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString paragraphs = tr("The app could not initialize.") + QStringLiteral("\n\n") +
                               tr("Do not uninstall the app because that would remove your data.") +
                               QStringLiteral("\n\n") + tr("Write to %1.").arg(externalDisplayText(supportEmail));
    m_message = new SelectableText(paragraphs, Qt::AlignHCenter, this);
    m_message->setObjectName(QStringLiteral("startErrorMessage"));
    layout->addWidget(m_message);
    layout->addSpacing(AppStartError::kErrorGap);
    m_error = new SelectableText(externalDisplayText(errorText), Qt::AlignLeft, this);
    m_error->setObjectName(QStringLiteral("startErrorText"));
    m_stack = new SelectableText(externalDisplayText(stackTrace), Qt::AlignLeft, this);
    m_stack->setObjectName(QStringLiteral("startErrorStack"));
    // The stack in a monospaced face: addresses keep their "0x" (Inter draws "0x1" as "0×1").
    m_stack->setFont(OstrelFont::font(OstrelFont::kNotoSansMono, 13, 400));
    for (SelectableText* text : {m_error, m_stack}) {
        text->setStyleSheet(text->styleSheet() + QStringLiteral(" SelectableText { color: %1; }")
                                                     .arg(TessarynColors::error.name(QColor::HexRgb)));
        layout->addWidget(text);
    }
    // No stack (an error told in words): nothing under the error's text.
    if (stackTrace.isEmpty()) m_stack->hide();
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

QString AppStartError::errorTextOf(const std::exception_ptr& error) {
    const QString technical = describeException(error);
    // The error's own sentence in the screen's language when it has one; its
    // technical form stays under it for the support.
    if (const std::optional<QString> translated = TessarynCoreExceptionTranslations::t(error)) {
        if (!translated->isEmpty() && *translated != technical) return *translated + u'\n' + technical;
    }
    return technical;
}

QString AppStartError::stackOf(const std::exception_ptr& error, const QString& catchSiteStack) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const UserException&) {
        // A condition of the machine or of the user's data, told in words:
        // no stack (the program did nothing wrong).
        return {};
    } catch (const TessarynException& e) {
        if (!e.stackTrace().isEmpty()) return e.stackTrace();
    } catch (...) {
    }
    return catchSiteStack;
}
