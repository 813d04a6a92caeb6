/*
 * Two hooks of the same shape turn a flag of the current engine into a plain bool. The follower's
 * callback moves the subscription to the new engine's flag, and refresh() recomputes the value
 * from the engine the follower then holds.
 */
#include "business_logic/stories/security_features/PublicKeyChangedHooks.h"

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

UseSigningPublicKeyChanged::UseSigningPublicKeyChanged(QObject* parent)
    : QObject(parent), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          // Dropped first, so that the flag of the previous engine is let go even when no engine
          // follows.
          m_flag.unsubscribe();
          if (engine) m_flag = engine->signingPublicKeyChanged.subscribe([this](const bool&) { refresh(); });
          refresh();
      }) {}

void UseSigningPublicKeyChanged::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    const bool value = engine && engine->signingPublicKeyChanged.value();
    // Going from one vault to another with the same flag value emits nothing.
    if (value == m_value) return;
    m_value = value;
    emit changed();
}

UseSharingPublicKeyChanged::UseSharingPublicKeyChanged(QObject* parent)
    : QObject(parent), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          m_flag.unsubscribe();
          if (engine) m_flag = engine->sharingPublicKeyChanged.subscribe([this](const bool&) { refresh(); });
          refresh();
      }) {}

void UseSharingPublicKeyChanged::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    const bool value = engine && engine->sharingPublicKeyChanged.value();
    if (value == m_value) return;
    m_value = value;
    emit changed();
}
