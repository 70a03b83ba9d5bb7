#pragma once

namespace kumi {

// Qt's own windows and menus (the file and print dialogs, a text box's context menu, standard
// buttons) speak Japanese like the rest of the program, whatever the desktop's language. True
// when Qt's Japanese texts were found (Debian's qt6-translations-l10n); otherwise they stay
// English.
bool useJapaneseQtTexts();

}  // namespace kumi
