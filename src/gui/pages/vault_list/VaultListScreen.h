#pragma once

// The first screen of the app. For now the welcome text alone, centred in
// elementSubTitle with 24 on each side; the vault list, its buttons and its
// picture come with the vault list screen's own work.

#include "gui/app/Route.h"

class QLabel;

class VaultListScreen : public Route {
    Q_OBJECT

public:
    explicit VaultListScreen(QWidget* parent = nullptr);

    QLabel* welcomeLabel() const { return m_welcome; }

private:
    QLabel* m_welcome;
};
