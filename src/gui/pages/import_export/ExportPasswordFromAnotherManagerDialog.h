#pragma once

// The guide of one browser: how to export its passwords, with copy buttons
// for the addresses to paste into its address bar, and "Close".

#include "gui/pages/import_export/PasswordManagers.h"
#include "gui/widgets/AppDialogs.h"

class ExportPasswordFromAnotherManagerDialog : public AppDialog {
    Q_OBJECT
public:
    explicit ExportPasswordFromAnotherManagerDialog(const PasswordManagerData& data, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

private:
    QPushButton* m_close;
};
