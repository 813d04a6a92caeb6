#pragma once

// The frame of the vault creation screens, filling its route:
//
// - the body, in a vertically scrolling area with 24 around it and, only
//   while the body does not fit (the area scrolls anyway), 128 of extra room
//   below it, so that reveal() can scroll the logo above away; a body that
//   fits shows no scroll bar (the bottom bar lies below the area, never over it);
// - a close cross in the top right corner, back to the first route (the vault list);
// - a bottom bar (surface colour, a light shadow above it): the back text
//   button with a "previous" chevron when a back label is given, a gap of
//   weight 1, then the raised continue button (label and "next" chevron) at
//   weight 3, disabled when there is no continue callback.
//
// Enter on a choice of the body (a radio button or a check box, which take no
// Enter of their own) or on no control presses the continue button, Enter on the back button
// goes back; text fields and the other buttons keep their own Enter.
//
// reveal(widget) scrolls the body just enough for widget to show whole,
// kRevealMargin from the area's edges (its top first when it is taller than
// the area). A widget given as keptWhole (the maker's logo above) is never
// left cut by the area's top edge: the body scrolls past it instead.

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QToolButton;
class TessarynButton;

class CreateVaultScaffold : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRevealMargin = 16;

    CreateVaultScaffold(const std::optional<QString>& backLabel, std::function<void()> onBack,
                        const QString& continueLabel, std::function<void()> onContinue, QWidget* body,
                        QWidget* parent = nullptr);

    QPushButton* backButton() const { return m_back; }
    TessarynButton* continueButton() const { return m_continue; }
    QPushButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // A new continue callback (none: disabled).
    void setOnContinue(std::function<void()> onContinue);
    // Scrolls widget of the body into view (see above).
    void reveal(QWidget* widget, QWidget* keptWhole = nullptr);

    static constexpr int kMargin = 24;
    static constexpr int kExtraRoom = 128;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The extra room below the body: only while the body does not fit.
    void fitRoom();

    QScrollArea* m_scroll = nullptr;
    QPushButton* m_back = nullptr;
    TessarynButton* m_continue = nullptr;
    QPushButton* m_close = nullptr;
};
