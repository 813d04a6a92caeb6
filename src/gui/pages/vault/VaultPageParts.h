#pragma once

// Pieces shared by the vault entrance's pages: the app bar (an optional back
// arrow, "Back", and a plain-text title) and a scrolling column with 24 of
// inner space and 128 of free space under its content.

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

QWidget* makePageAppBar(const QString& title, std::function<void()> onBack, QLabel** titleLabel = nullptr);

// The scroll area; *column receives the layout to fill.
QScrollArea* makeScrollingColumn(QVBoxLayout** column);
