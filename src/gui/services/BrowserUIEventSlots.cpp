/*
 * Carries out the lock and unlock requests of the browser extensions on the vaults and on the
 * current navigator. fill() connects the two coroutines to BrowserUIEvents; both first close the
 * password dialog and look the vault up, so a request for an unknown vault fails before anything
 * is locked or popped. A lock touches one vault, while an unlock locks them all before it starts
 * the unlock road. Both wait for stories, and the navigator may go in the meantime, so it is
 * looked up or tested again after a wait.
 */
#include "gui/services/BrowserUIEventSlots.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultUnlockStories.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>

namespace {

// Resumes its awaiter on the next turn of the event loop (the frame after a pop).
struct BrowserRequestNextFrame {
    // False forces a real suspension, so that the code after the await always runs from the event
    // loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // The queued connection posts the resumption as an event. A direct call on the same thread
        // would resume at once, inside the current call stack, and no turn would pass.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Called from the coroutines, so the exception is kept in their task and reaches whoever awaits
// the request.
VaultPublicDescription requireBrowserRequestVault(int64_t vaultIndex) {
    std::optional<VaultPublicDescription> vault = vaultDTOWithId(vaultIndex);
    if (!vault) throw NoVaultWithIdError(vaultIndex);
    return std::move(*vault);
}

}  // namespace

void BrowserUIEventSlots::fill() {
    BrowserUIEvents::onLockVaultBrowserRequest() = [](int64_t vaultIndex) { return lockVaultRequest(vaultIndex); };
    BrowserUIEvents::onUnlockVaultBrowserRequest() = [](int64_t vaultIndex) {
        return unlockVaultRequest(vaultIndex);
    };
}

QCoro::Task<> BrowserUIEventSlots::lockVaultRequest(int64_t vaultIndex) {
    closePasswordDialogIfShown();
    VaultPublicDescription vault = requireBrowserRequestVault(vaultIndex);
    // Read before the lock, which may change the current vault. With vault 3 current and a request
    // for 3 this is true; asked after the lock, the answer could be no vault at all, and the
    // screen of the locked vault would stay.
    const bool wasCurrent = storyInterface<VaultUnlockStories>().currentVaultIndex() == std::optional<int64_t>(vaultIndex);
    QCoro::Task<> locking = storyInterface<ShellServices>().lockVault(std::move(vault));
    co_await std::move(locking);
    // Looked up only now, after the wait, so the pointer cannot be one that went stale during the
    // lock.
    Navigator* navigator = Navigator::current();
    if (wasCurrent && navigator && navigator->hasScreen()) navigator->popToFirst();
}

QCoro::Task<> BrowserUIEventSlots::unlockVaultRequest(int64_t vaultIndex) {
    closePasswordDialogIfShown();
    VaultPublicDescription vault = requireBrowserRequestVault(vaultIndex);
    // A QPointer, because this function suspends several times and the navigator may be destroyed
    // meanwhile; it then reads as null.
    const QPointer<Navigator> navigator(Navigator::current());
    // Popped before the locks, so that no vault's screen is still open while its vault is being
    // locked.
    if (navigator && navigator->hasScreen()) navigator->popToFirst();
    QCoro::Task<> locking = storyInterface<VaultUnlockStories>().lockAll();
    co_await std::move(locking);
    // If the navigator or its screens went during the wait, the request ends here, with the vaults
    // locked and no unlock begun.
    if (!navigator || !navigator->hasScreen()) co_return;
    focusAppWindow();
    co_await BrowserRequestNextFrame{};
    // The lambda holds its own copy of the QPointer and tests it again, since success can come
    // long after this line, once the user has answered.
    QCoro::Task<> road = selectVaultToUnlock(std::move(vault), [navigator] {
        if (!navigator || !navigator->hasScreen()) return;
        pushVaultScreen(navigator, false, false);
    });
    co_await std::move(road);
}
