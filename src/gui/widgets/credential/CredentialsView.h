#pragma once

// The credentials tab of the vault screen: the strength bar and the bulk
// folding button over the top, the list of the filtered tree (or the welcome
// text, or "No element matches your search"), a 64-high strip, and the search
// footer with the filters button and the add menu pinned to the bottom.
//
// What it shows: an empty tree with no search text and no filter gives the
// welcome text; a non-empty tree the list; an empty tree with a search text
// or a filter the nothing-found text. Leaving the list (another state,
// another tab, a lock) forgets the expanded credential and destroys its card.

#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/widgets/credential/CredentialList.h"

#include <QCoroTask>
#include <QPointer>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CredentialMenuBase;
class QLabel;
class QStackedWidget;
class SearchFooter;
class UseAccountCount;

// The bar of the vault's password strengths: red, orange, green.
class ShieldStatistics : public QWidget {
    Q_OBJECT
public:
    enum Segment { weak, medium, strong };
    explicit ShieldStatistics(QWidget* parent = nullptr);

    // count × 100 / total, cut toward zero, by segment; all 0 when total is 0.
    static std::array<int, 3> weights(int64_t weak, int64_t medium, int64_t strong);
    static QString tooltip(Segment segment, int64_t count);
    // The segments' areas as drawn (empty for a weight 0).
    std::array<QRect, 3> segmentRects() const;
    std::array<int64_t, 3> counts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::array<UseAccountCount*, 3> m_counts{};
};

// Folds or unfolds every folder of the filtered tree at once.
class BulkFoldingStateButton : public QToolButton {
    Q_OBJECT
public:
    enum class Mode { hidden, expandAll, collapseAll };
    explicit BulkFoldingStateButton(QWidget* parent = nullptr);

    // Counts only: one folder hides the button; as many folded as folders offers to expand all.
    static Mode modeFor(int64_t folderCount, int64_t foldedCount);
    Mode mode() const { return m_mode; }

private:
    void refresh();
    void press();

    Mode m_mode = Mode::hidden;
    std::vector<Subscription> m_subscriptions;
};

class CredentialsView : public Route {
    Q_OBJECT
public:
    enum class Body { welcome, list, nothingFound };
    explicit CredentialsView(QWidget* parent = nullptr);
    ~CredentialsView() override;

    Body body() const { return m_body; }
    CredentialListView* list() const { return m_list; }
    SearchFooter* footer() const { return m_footer; }
    QToolButton* filtersButton() const { return m_filters; }
    bool filterDotShown() const;
    ShieldStatistics* shield() const { return m_shield; }
    BulkFoldingStateButton* bulkButton() const { return m_bulk; }
    QLabel* welcomeLabel() const { return m_welcome; }
    QLabel* nothingFoundLabel() const { return m_nothingFound; }
    ObservableValue<bool>& addMenuOpen() { return m_addMenuOpen; }
    // The row menu opened last (closed or not), or null.
    CredentialMenuBase* rowMenu() const;
    // Opens the menu of a row's control at a position (CredentialMenuActions.h).
    void openRowMenu(const CredentialElementStatePtr& element, RowControl control, QPoint globalPosition);

    QCoro::Task<> createFolder();
    QCoro::Task<> createSharedFolder();

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTree();
    void onFolded();
    void onSearchOrFilter();
    void refreshBody();
    void placeOverlays();
    QSet<QString> effectiveFolded() const;

    ObservableValue<bool> m_addMenuOpen{false};
    QPointer<CredentialMenuBase> m_rowMenu;
    Body m_body = Body::welcome;
    bool m_showShield = false;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_nothingFound = nullptr;
    CredentialListView* m_list = nullptr;
    QWidget* m_bodyHost = nullptr;
    ShieldStatistics* m_shield = nullptr;
    BulkFoldingStateButton* m_bulk = nullptr;
    QToolButton* m_filters = nullptr;
    QWidget* m_filterDot = nullptr;
    SearchFooter* m_footer = nullptr;
    std::vector<Subscription> m_subscriptions;
};

// Registers the credentials tab in the ScreenFactory.
void registerCredentialScreens();
