#pragma once

// The language of the texts that the core services give back to the screens.
// The screens decide it once from the system locale and pass it down; the core
// has no access to the screens' localisation objects.

enum class AppLanguage { english, french };
