#pragma once

// Pieces shared by the vault entrance's pages: the app bar (an optional back
// arrow, "Back", and a plain-text title or a widget) and a scrolling column with 24 of
// inner space and, once its content is taller than the area, 128 of free space under
// it (a form that fits shows no scroll bar).

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

QWidget* makePageAppBar(const QString& title, std::function<void()> onBack, QLabel** titleLabel = nullptr);
// The same bar holding a widget of the caller's in the title's place (a search field).
QWidget* makePageAppBar(QWidget* titleWidget, std::function<void()> onBack);

// The scroll area; *column receives the layout to fill.
QScrollArea* makeScrollingColumn(QVBoxLayout** column);

// The whole page of a screen: appBar over a scrolling column, edge to edge.
// Gives the column to fill.
QVBoxLayout* makeColumnPage(QWidget* screen, QWidget* appBar);
