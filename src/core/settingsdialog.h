#pragma once

namespace kumi {

class Context;

// Load of the settings dialog: fills the five lists and shows the settings in effect.
void loadSettingsDialog(Context& ctx);
// 詳細設定 in the options menu: shows the dialog, not modal.
void openSettingsDialog(Context& ctx);
// ＯＫ: takes the five box texts into the settings (a text that is not a whole number from
// -32768 to 32767 is refused and nothing changes) and hides the dialog.
void applySettingsDialog(Context& ctx);
// 初期値呼出: puts the default values into the boxes; the settings change only on ＯＫ.
void showDefaultSettings(Context& ctx);
// 値保存: writes the settings in effect (not the boxes) to bsize01.INI in the current folder.
void saveSettings(Context& ctx);

}  // namespace kumi
