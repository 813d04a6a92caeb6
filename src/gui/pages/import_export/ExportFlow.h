#pragma once

// The export of the open vault as the vault settings start it: the format
// question, the dialog telling a Pro vault's user that the company forbids
// exports, the save dialog and the toasts of the outcome.

#include "business_logic/services/export/ExportFormat.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>

#include <optional>
#include <utility>
#include <vector>

class Navigator;

// "Choose an export format": XLSX, CSV (incompatible with Excel), JSON and PDF
// between dividers; an entry closes it with its format, the close control at
// the title's end, Escape or a click outside with none.
class ExportFormatDialog : public AppDialog {
    Q_OBJECT
public:
    explicit ExportFormatDialog(QWidget* parent = nullptr);

    // The entries' buttons, in the order shown, with their formats.
    const std::vector<std::pair<QPushButton*, ExportFormat>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QPushButton*, ExportFormat>> m_entries;
};

QCoro::Task<std::optional<ExportFormat>> showExportFormatDialog(Navigator& navigator);
QCoro::Task<> showExportNotAllowedDialog(Navigator& navigator);

// Runs the export story with the dialogs and toasts above.
// The save dialog's title for a proposed file name, one per format ("Tessaryn XLSX export"); fallback
// for an extension of no export format.
QString exportDialogTitle(const QString& proposedName, const QString& fallback);

QCoro::Task<> onExportDataPressed();
