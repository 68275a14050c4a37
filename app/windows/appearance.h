#pragma once

#include "settings/background_synced_settings.h"
#include "windows/app_preferences.h"

namespace corvane::windows {

// Light and dark are the Fusion style with its light palette or a dark one, so that they look
// the same on every desktop; system is dark where the desktop prefers dark (its portal says so),
// and otherwise gives the application back the style and palette the platform chose at start.
void applyAppearance(AppearanceMode mode);

// Applies the stored appearance now and again whenever the setting changes, from this window,
// another one or the settings page.
void followAppearanceSetting(const settings::BackgroundSyncedSettings& defaults);

// Stores the choice under "Corvane.appearanceMode" and applies it at once.
void setAppearanceMode(AppearanceMode mode, settings::BackgroundSyncedSettings& defaults);

}  // namespace corvane::windows
