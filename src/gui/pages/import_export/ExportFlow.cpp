/*
 * Runs the export of a vault from the user interface: onExportDataPressed() fills a set of
 * callbacks and gives them to the export story, which calls back to ask for a format, ask for a
 * file and report failures. The format dialog answers with the entry pressed, and the save dialog
 * takes its title from the extension of the file name the story proposes. The callbacks capture
 * nothing and look up the current navigator when they run, so they depend on no widget that was
 * open when the export began.
 */
#include "gui/pages/import_export/ExportFlow.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/import_export/ImportExportFileDialogs.h"
#include "gui/services/ImportExportScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"

#include <QFrame>
#include <QLabel>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    return line;
}

}  // namespace

ExportFormatDialog::ExportFormatDialog(QWidget* parent) : AppDialog({}, parent) {
    setTitle(tr("Choose an export format"));
    struct Entry {
        ExportFormat format;
        QString label;
        QString subtitle;
    };
    const std::vector<Entry> entries = {
        {ExportFormat::xlsx, QStringLiteral("XLSX"), {}},
        {ExportFormat::csv, QStringLiteral("CSV"), tr("(incompatible with Excel)")},
        {ExportFormat::json, QStringLiteral("JSON"), {}},
        {ExportFormat::pdf, QStringLiteral("PDF"), {}},
    };
    contentLayout()->addWidget(divider());
    for (const Entry& entry : entries) {
        // CSV becomes two lines, "CSV" over "(incompatible with Excel)", while its accessible name
        // joins them with a space. Entries without a subtitle use the bare label for both.
        auto* button = new QPushButton(entry.subtitle.isEmpty() ? entry.label
                                                                : entry.label + u'\n' + entry.subtitle);
        TessarynThemeData::setButtonStyle(button, ButtonStyle::text);
        // Enter on the focused entry answers it (the dialog has no default button).
        button->setAutoDefault(true);
        button->setFont(OstrelFont::bodyMedium().font);
        button->setAccessibleName(entry.subtitle.isEmpty() ? entry.label : entry.label + u' ' + entry.subtitle);
        button->setCursor(Qt::PointingHandCursor);
        // The click handler needs its own copy: `entries` is local to the constructor and is gone
        // before a button can be pressed.
        const ExportFormat format = entry.format;
        connect(button, &QPushButton::clicked, this, [this, format] { finish(RouteResult(format)); });
        contentLayout()->addWidget(button);
        // One line was added before the loop and one follows each entry, so four formats sit
        // between five lines.
        contentLayout()->addWidget(divider());
        m_entries.emplace_back(button, format);
    }
    // An entry is the answer: no lone Cancel, the dialog's close control instead.
    addCloseButton();
}

// The result is optional because the dialog can also be closed without choosing an entry.
QCoro::Task<std::optional<ExportFormat>> showExportFormatDialog(Navigator& navigator) {
    Route* dialog = new ExportFormatDialog;
    auto asking = navigator.pushFor<ExportFormat>(dialog);
    co_return co_await std::move(asking);
}

QCoro::Task<> showExportNotAllowedDialog(Navigator& navigator) {
    auto showing = showInformationDialog(
        navigator,
        ExportFormatDialog::tr("You are not authorized to export the data. Contact your administrator."),
        ExportFormatDialog::tr("You are not allowed to export data. Contact your administrator."));
    co_await std::move(showing);
}

// Uses only the part after the last dot, in lower case: "My.vault.XLSX" gives "xlsx" and so the
// XLSX title. A name with no extension or an unlisted one gets the fallback.
QString exportDialogTitle(const QString& proposedName, const QString& fallback) {
    const QString extension = QFileInfo(proposedName).suffix().toLower();
    if (extension == QLatin1String("csv")) return ExportFormatDialog::tr("Tessaryn CSV export");
    if (extension == QLatin1String("xlsx")) return ExportFormatDialog::tr("Tessaryn XLSX export");
    if (extension == QLatin1String("pdf")) return ExportFormatDialog::tr("Tessaryn PDF export");
    if (extension == QLatin1String("json")) return ExportFormatDialog::tr("Tessaryn JSON export");
    return fallback;
}

QCoro::Task<> onExportDataPressed() {
    ExportStoryCallbacks callbacks;
    // A starting title only. saveFile below replaces it when the proposed name ends in one of the
    // four known extensions, and otherwise shows it as it is.
    callbacks.dialogTitle = ExportFormatDialog::tr("Tessaryn CSV export");
    callbacks.onNoFileSelected = [] { TessarynNotifications::error(ExportFormatDialog::tr("No file selected")); };
    // The exception may be null: dynamic_cast of a null pointer gives null, so the general message
    // is shown alone. The same happens when the translation has no detail to add.
    callbacks.onError = [](const TessarynException* error) {
        QString text = ExportFormatDialog::tr("Cannot generate export");
        // A workbook cell too long: which element, and the formats that take it.
        if (const auto* tooLong = dynamic_cast<const ExportCellTooLongException*>(error)) {
            if (const std::optional<QString> detail = TessarynCoreExceptionTranslations::t(*tooLong)) {
                text += u'\n' + *detail;
            }
        }
        TessarynNotifications::error(text);
    };
    callbacks.onExportNotAllowed = [] {
        if (Navigator* navigator = Navigator::current()) {
            fireAndForget(showExportNotAllowedDialog(*navigator), QStringLiteral("showExportNotAllowedDialog"));
        }
    };
    // This lambda and the next are coroutines, so they must stay free of captures: captures live
    // in the lambda object, which may be gone when the coroutine resumes, while parameters taken
    // by value are kept in its frame.
    callbacks.chooseExportFormat = []() -> QCoro::Task<std::optional<ExportFormat>> {
        QPointer<Navigator> navigator(Navigator::current());
        // With no navigator there is nowhere to ask, and the story gets the same nullopt as for a
        // dialog closed without a choice.
        if (!navigator) co_return std::nullopt;
        auto asking = showExportFormatDialog(*navigator);
        co_return co_await std::move(asking);
    };
    callbacks.saveFile = [](QString title, QString proposedName) -> QCoro::Task<std::optional<QString>> {
        // The dialog is titled after the format chosen (the proposed name's extension).
        title = exportDialogTitle(proposedName, title);
        QPointer<Navigator> navigator(Navigator::current());
        // The navigator goes in as a plain pointer and may be null here; unlike the format dialog,
        // this step does not stop without one.
        auto saving = storyInterface<ImportExportFileDialogs>().saveFile(navigator.data(), std::move(title),
                                                                         std::move(proposedName));
        co_return co_await std::move(saving);
    };
    auto running = storyInterface<ImportExportScreenStories>().storyExportVault(std::move(callbacks));
    co_await std::move(running);
}
