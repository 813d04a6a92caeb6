/*
 * Puts a navigator with one bottom page into a real window over a published vault, so that a
 * widget can be laid out on that page or a route pushed above it. A test starts a coroutine at
 * once, looks up the topmost route while the event loop runs, acts on it, then reads the flag and
 * the answer. The selection and the folded folders outlive a single test, so both are cleared
 * before and after each one.
 */
#pragma once

// A published personal vault shown in a window with a navigator (made the
// current one), the toasts and copies recorded, the selection and picker
// stories faked; and a task started now whose answer is read later.

#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/app/Navigator.h"
#include "support/AsyncTestSupport.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialSelectionStories.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace credentialwidgetstest {

// The task runs from construction; done and result tell how it ended.
template <class T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_runner(testsupport::detail::capture<T>(std::move(task), result, error, done)) {}
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // A task without a value still needs something to store, so void is replaced by bool here.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;

private:
    // Declared last: the task may finish during construction, and result, error and done must
    // exist before it writes to them.
    QCoro::Task<> m_runner;
};

inline QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget)) texts.append(label->text());
    return texts;
}

class CredentialWidgetsTest : public searchtest::VaultContentFixture {
protected:
    void SetUp() override {
        VaultContentFixture::SetUp();
        selectedCredentials().reset();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        host = new Route(Kind::page);
        hostLayout = new QVBoxLayout(host);
        navigator->push(host);
        guitest::showActive(*window, QSize(800, 600));
    }
    void TearDown() override {
        // The window goes first, taking its widgets along, so none of them reacts to the resets
        // below.
        window.reset();
        testsupport::drainEvents();
        selectedCredentials().reset();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        VaultContentFixture::TearDown();
    }
    using Kind = Route::Kind;

    template <class Widget>
    Widget* top() {
        // Pending events run first so that a route opened by them is found; a topmost route of
        // another type gives null.
        testsupport::drainEvents();
        return dynamic_cast<Widget*>(navigator->top());
    }

    ScopedControlFakes fakes;
    ScopedCredentialSelectionStories selection;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    Route* host = nullptr;
    QVBoxLayout* hostLayout = nullptr;
};

}  // namespace credentialwidgetstest
