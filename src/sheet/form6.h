#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/combobox.h"
#include "platform/controls/window.h"

#include <QLineEdit>
#include <QPushButton>

namespace kumi {

class Context;

// "組写真アルバム題名入力": the album title's text, face and size. Its load step runs as it is
// built: the lists filled, "16" and "標準ゴシック" shown, and the title's text and background
// colour taken into the text box. ＯＫ only hides it, so what was typed stays for the next use;
// Escape hides it too, giving up what was typed.
class Form6 : public Window {
    Q_OBJECT
public:
    explicit Form6(Context& ctx);

    QLineEdit* Text1;       // the title text
    Caption* Label3;        // フォント集類
    ComboBox* Combo2;       // face
    Caption* Label2;        // フォントサイズ
    ComboBox* Combo1;       // size in points
    QPushButton* Command1;  // ＯＫ
};

}  // namespace kumi
