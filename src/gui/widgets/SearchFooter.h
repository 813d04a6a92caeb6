#pragma once

// The bottom search bar: a search field (white, radius 8, 48 high, the search
// glyph, the caller's hint, else "Search a credential"), "Clear" over the field's right end,
// the trailing elements (4 px before each and after the last), and, when an
// open flag is given, the add menu (SpeedDial; 8 px before it when there are
// no trailing elements).
//
// - The bar keeps clear of the window's edges: 12 on its left, 8 above, 16 on
//   its right and below (kStripHeight in all: what the list under it keeps
//   free at its end so that the bar never hides the last row).
// - The field's text is made once from the first search text; a later search
//   text does not overwrite what the user typed, but asks the focus for the
//   field again (as the first show does).
// - Each change of the text restarts one 200-ms timer; when it fires the
//   search callback gets the text of that change (never one search per key).
// - Clear fades in or out over 100 ms; while show-Clear is false it is
//   invisible and clicks go through it to the field. A press empties the
//   field, cancels a pending search and calls the clear callback.
//
// The timers come from a DebounceTimers source, so that tests fire them.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class SpeedDial;
class TessarynSpeedDialChild;

// Single-shot timers: start() runs callback once after delay unless cancelled.
class DebounceTimers {
public:
    using Handle = std::uint64_t;
    virtual ~DebounceTimers() = default;
    virtual Handle start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel(Handle handle) = 0;
    // QTimer-based, on the UI thread.
    static std::shared_ptr<DebounceTimers> makeDefault();
};

struct SearchFooterOptions {
    QString searchText;
    QString hint;  // empty: "Search a credential"
    std::function<void(const QString&)> onSearch;
    std::function<void()> onClear;
    bool showClear = false;
    std::vector<TessarynSpeedDialChild*> addMenuEntries;
    ObservableValue<bool>* addMenuOpen = nullptr;  // given: the add menu is shown (must outlive the bar)
    std::vector<QWidget*> trailing;
    std::shared_ptr<DebounceTimers> timers;  // none: the default
};

class SearchFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{200};
    static constexpr int kClearFadeMs = 100;
    static constexpr int kLeftMargin = 12;
    static constexpr int kTopMargin = 8;
    static constexpr int kEdgeMargin = 16;  // right and bottom
    // The bar's height with its margins (the add menu's 60 px decides it).
    static constexpr int kStripHeight = kTopMargin + 60 + kEdgeMargin;

    explicit SearchFooter(SearchFooterOptions options, QWidget* parent = nullptr);
    ~SearchFooter() override;

    // What the caller passes again on each rebuild of its screen.
    void setSearchText(const QString& searchText);
    void setShowClear(bool showClear);

    QLineEdit* field() const { return m_field; }
    QPushButton* clearButton() const { return m_clear; }
    SpeedDial* addMenu() const { return m_addMenu; }
    bool hasPendingSearch() const { return m_pending.has_value(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void clear();
    void placeClear();
    void requestFocus();

    SearchFooterOptions m_options;
    QLineEdit* m_field;
    QPushButton* m_clear;
    QGraphicsOpacityEffect* m_clearOpacity;
    QPropertyAnimation* m_clearFade;
    SpeedDial* m_addMenu = nullptr;
    std::optional<DebounceTimers::Handle> m_pending;
    bool m_shownOnce = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
