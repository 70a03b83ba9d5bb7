#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/combobox.h"
#include "platform/controls/window.h"

#include <QGroupBox>
#include <QPushButton>
#include <array>

namespace kumi {

class Context;

// "詳細設定": the five layout settings in two frames, each row a caption, an editable list and
// the default value; ＯＫ, 初期値呼出 and 値保存 along the bottom.
class Form7 : public Window {
    Q_OBJECT
public:
    explicit Form7(Context& ctx);

    QGroupBox* Frame1;  // 組写真レイアウト仕様
    QGroupBox* Frame2;  // 見出レイアウト仕様
    // Combo(1) to Combo(5) are Combo1 to Combo5; the same for the captions and default labels.
    std::array<ComboBox*, 6> Combo{};
    std::array<Caption*, 11> Label{};  // Label1..Label5 row captions, Label6..Label10 defaults
    QPushButton* Command1;             // ＯＫ
    QPushButton* Command2;             // 初期値呼出
    QPushButton* Command3;             // 値保存
};

}  // namespace kumi
