/*
 * Builds the code row and routes what enters it. A paste is first offered as a scan through
 * onPaste; if refused, it is left to the field as ordinary text. The owner's onScanned can take
 * the code out of the link with codeOfScannedLink() and write it with setCode(), while
 * codeValidator() judges whatever text the field then holds.
 */
#include "gui/widgets/PhysicalDataTransferCodeInput.h"

#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TextFields.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Counts grapheme clusters, not UTF-16 units: "e" followed by a combining accent counts as 1
// although its size is 2. The finder starts at 0 and returns -1 past the end, so an empty text
// gives 0.
int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

PhysicalDataTransferCodeInput::PhysicalDataTransferCodeInput(Form* form,
                                                             std::function<void(const QString&)> onScanned,
                                                             std::function<bool(const QString&)> isScannedTextValid,
                                                             std::function<void(const QString&)> onSubmitted,
                                                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_scan = new QRButtonPlaceholder;
    row->addWidget(m_scan, 0, Qt::AlignTop);

    TextFieldOptions options;
    options.decoration.label = tr("Code");
    options.decoration.hint = QStringLiteral("XXXXXXXX-XXXXXXXX-XXXXXXXX");
    options.capitalization = TextCapitalization::none;
    options.secret = true;
    options.formatters = {TessarynFormatters::pairingCode()};
    options.validator = [](const QString& text) { return codeValidator(text); };
    options.textInputAction = TextInputAction::done;
    options.onSubmitted = [onSubmitted = std::move(onSubmitted)](const QString& text) {
        if (onSubmitted) onSubmitted(text);
    };
    options.onPaste = [onScanned = std::move(onScanned),
                       isScannedTextValid = std::move(isScannedTextValid)](const QString& pasted) {
        // Only the scan sees the trimmed text. Returning false, also when either callback is
        // missing, means the paste was not taken as a scan.
        const QString scanned = pasted.trimmed();
        if (!onScanned || !isScannedTextValid || !isScannedTextValid(scanned)) return false;
        onScanned(scanned);
        return true;
    };
    m_field = new FreezeSafeTextFormField(std::move(options));
    row->addWidget(m_field, 1);
    // The form is optional; without one the validator is still set on the field.
    if (form) form->add(m_field);
    setFocusProxy(m_field);
}

std::optional<QString> PhysicalDataTransferCodeInput::codeValidator(const QString& code) {
    if (code.isEmpty()) return tr("This field is required");
    // split() keeps empty parts, so a code ending in "-" after two full groups has three parts and
    // fails on the last one's length of 0.
    const QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() != 3) return tr("Wrong format");
    for (const QString& part : parts) {
        if (perceivedLength(part) != 8) return tr("Wrong format");
    }
    return std::nullopt;
}

QString PhysicalDataTransferCodeInput::codeOfScannedLink(const QString& scanned) {
    const QUrl url(scanned, QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("code"))) return {};
    // Full decoding turns escapes back into characters, so "%2D" in the link arrives as "-". With
    // several "code" items the first one counts.
    return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

QString PhysicalDataTransferCodeInput::code() const { return m_field->text(); }

void PhysicalDataTransferCodeInput::setCode(const QString& code) {
    QLineEdit* line = m_field->lineEdit();
    // Selecting everything first makes insert() replace the old code instead of adding to it.
    // Unlike setText(), this edit keeps the field's undo history.
    line->selectAll();
    if (code.isEmpty()) line->del();
    else line->insert(code);
    line->deselect();
    // The end is taken from the field's own text, because the mask may have changed the length of
    // what was inserted.
    line->setCursorPosition(static_cast<int>(line->text().size()));
}
