#pragma once

// The advanced search and filters dialog of the credentials tab: the twelve
// check boxes of the credential filter under bold sub-headings, the help on
// searching by tree structure, and the actions "Scroll down" (a hint between
// two arrows, which scrolls to the end), "Reset" (orange, only while the
// filter differs from the neutral one) and "OK" (closes).
//
// Every tick calls setFilter with that one flag; changes apply at once.
// setFilter keeps the filter consistent by changing other flags too, so
// every published filter is read back into all the boxes (their signals
// blocked). The weak and very-weak rows count the internet accounts whose
// strength is orange and red.

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>

#include <array>

class Navigator;
class QCheckBox;
class UseAccountCount;

class CredentialFilters : public AppDialog {
    Q_OBJECT
public:
    enum Row {
        hideRootElements,
        showUnsharedItems,
        showSharedItems,
        showInternetAccounts,
        showWeakPasswords,
        showVeryWeakPasswords,
        showSecureCodes,
        searchInLogins,
        searchInNotes,
        searchInFolderNames,
        searchInCredentialNames,
        searchInUrlOrigins,
        rowCount
    };

    explicit CredentialFilters(QWidget* parent = nullptr);
    ~CredentialFilters() override;

    QCheckBox* checkBox(Row row) const { return m_boxes[size_t(row)]; }
    QLabel* headingLabel() const { return m_heading; }
    QLabel* helpLabel() const { return m_help; }
    QPushButton* scrollDownButton() const { return m_scrollDown; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* okButton() const { return m_ok; }

    // The filter's value of that row.
    static bool flagOf(const CredentialFilter& filter, Row row);
    // The change that sets that row's flag.
    static CredentialFilterChange changeOf(Row row, bool value);

private:
    void readFilter();
    void refreshCounts();

    std::array<QCheckBox*, rowCount> m_boxes{};
    QLabel* m_heading;
    QLabel* m_help;
    QPushButton* m_scrollDown;
    QPushButton* m_reset;
    QPushButton* m_ok;
    UseAccountCount* m_orange;
    UseAccountCount* m_red;
    Subscription m_subscription;
};

// Opens the dialog; completes when it closes.
QCoro::Task<> showCredentialFilterBottomSheet(Navigator& navigator);
