#pragma once

// Where the settings page opens: at its top, or at the section a question sends the user to.
enum class SettingsSection { top, exportFolder, appStoreConnect };
